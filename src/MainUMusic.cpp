// Background music: the playlist and the music commands.
#include "MainU.h"

void TMF::AddMusic(const std::string& path) {
    if (!Ring) return; // no decoder library: music is ignored
    (void)path;
}

void TMF::StartBrowsingMusic() {
    if (!Ring || Ring->IsEmpty()) HideAll({MNsound1, MNsound2, MNnextsong});
}
