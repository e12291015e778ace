// Background music: the playlist and the music commands.
#include "MainU.h"

void TMF::AddMusic(const std::string& path) {
    if (!Ring) return; // no decoder library: music is ignored
    (void)path;
}
