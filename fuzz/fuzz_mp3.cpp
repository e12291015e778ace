// A music file of any content, played by our MP3 library: Open, Play to a WAV file until the end
// or 2 seconds, Stop, Close.
#include "FuzzSupport.h"
#include "mpegdll.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace {

std::string song, wav;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    song = temporaryFile("song.mp3");
    wav = temporaryFile("song.wav");
    return init() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeFile(song, data, size);
    std::string name = song, out = wav; // the exports take writable strings
    if (Open(name.data())) {
        uint8_t ended = 0;
        if (SetPriority(1) && SetOutputDevice(1, out.data()) && Play(0, 0, &ended) == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            // A song of a few frames is decoded in far less than a millisecond, the shortest
            // sleep worth asking for: the worker gets the processor by yielding to it instead.
            while (!std::atomic_ref<uint8_t>(ended).load() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            Stop();
        }
        Close(); // the flag is not written after Close returns
    }
    return 0;
}
