// Background music: the playlist (the music ring) and the music commands.
#include "MainU.h"

#include "MPEGPlayer.h"
#include "toolkit/Application.h"
#include "toolkit/Files.h"

void TMF::AddMusic(const std::string& path) {
    if (!Ring) return; // no decoder library: music is ignored
    // A relative path is meant against the current folder of now; an INI file read later moves it.
    Ring->Add(toolkit::expandFileName(path));
    ++FSongs;
    if (!Player->StreamName().empty()) return; // it waits its turn in the ring
    Player->SetStreamName(Ring->Next());
    // A song that cannot be played is reported, and the sources after it are still taken: the
    // pictures of a start-up must not be lost to a song.
    try {
        Player->Open();
        Player->Play();
        UpdatePlayTimer();
    } catch (const TMPEGError& e) {
        FFailedSong = Player->StreamName();
        toolkit::reportError(e.what());
    }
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
    PlayTimer->SetEnabled(false); // on again only once the next song plays
    Player->Close();
    Player->SetStreamName(Ring->Next());
    Player->Open();
    Player->Play();
    UpdatePlayTimer();
}

void TMF::MNsoundClick() {
    PlayTimer->SetEnabled(false); // on again only once the song plays
    MNsound2->SetVisible(MNsound2->isHidden());
    if (MNsound2->Visible())
        Player->Stop();
    else
        Player->Play();
    UpdatePlayTimer();
}

// Songs follow one another: the end of the stream is polled while a song plays and the user has
// not stopped the music. Only a Play that succeeded switches the poll on, and the poll is off
// while it works: a player that fails would otherwise raise at every tick, one error box over
// the other.
void TMF::UpdatePlayTimer() {
    PlayTimer->SetEnabled(Ring && !Player->StreamName().empty() && MNsound2->isHidden());
}

void TMF::PlayTimerDo() {
    PlayTimer->SetEnabled(false);
    if (Player->PlayFinished())
        FollowSong();
    else
        UpdatePlayTimer();
}

// The song has ended: the next one of the ring that plays follows it. Nobody asked for the songs
// that cannot be played, so they are passed over without a box; once round the ring at most, and
// when none plays the music stays silent until the next-song command.
void TMF::FollowSong() {
    Player->Close(); // the library lets the next song follow what still sounds of this one
    for (size_t tries = FSongs; tries > 0; --tries) {
        Player->SetStreamName(Ring->Next());
        try {
            Player->Open();
            Player->Play();
            UpdatePlayTimer();
            return;
        } catch (const TMPEGError&) {
            Player->Close(); // a song that opened but would not play
        }
    }
}
