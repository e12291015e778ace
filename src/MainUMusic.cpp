// Background music: the playlist (the music ring) and the music commands.
#include "MainU.h"

#include "MPEGPlayer.h"

void TMF::AddMusic(const std::string& path) {
    if (!Ring) return; // no decoder library: music is ignored
    Ring->Add(path);
    if (!Player->StreamName().empty()) return; // it waits its turn in the ring
    Player->SetStreamName(Ring->Next());
    Player->Open();
    Player->Play();
    UpdatePlayTimer();
}

void TMF::StartBrowsingMusic() {
    if (!Ring || Ring->IsEmpty()) {
        HideAll({MNsound1, MNsound2, MNnextsong});
        return;
    }
    MNnextsongClick();
}

void TMF::MNnextsongClick() {
    if (!Ring) return;
    Player->Close();
    Player->SetStreamName(Ring->Next());
    Player->Open();
    Player->Play();
    UpdatePlayTimer();
}

void TMF::MNsoundClick() {
    MNsound2->SetVisible(MNsound2->isHidden());
    UpdatePlayTimer();
    if (MNsound2->Visible())
        Player->Stop();
    else
        Player->Play();
}

// Songs follow one another: while a song plays and the user has not stopped the music, the end of
// the stream is polled, and the next song starts when it comes.
void TMF::UpdatePlayTimer() {
    PlayTimer->SetEnabled(Ring && !Player->StreamName().empty() && MNsound2->isHidden());
}

void TMF::PlayTimerDo() {
    if (Player->PlayFinished()) MNnextsongClick();
}
