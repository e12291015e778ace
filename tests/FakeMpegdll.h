#pragma once
// A stand-in for "mpegdll.dll" whose answers a test sets and whose calls it reads back.
// Each built variant lacks at most one export (FAKE_WITHOUT_<export>).
#include <cstdint>
#include <string>
#include <vector>

struct FakeMpegdll {
    // Answers; the defaults are the successful ones.
    int32_t InitResult = 1;
    uint8_t OpenResult = 1;
    uint8_t SetPriorityResult = 1;
    uint8_t SetOutputDeviceResult = 1;
    int32_t PlayResult = 0;
    uint8_t StopResult = 1;
    uint8_t CloseResult = 1;
    uint8_t ResetPlayerModeResult = 1;

    // Every call in order, with its arguments as the library saw them: "Open(song.mp3)",
    // "SetOutputDevice(1,out.wav)", "Play(0,0)".
    std::vector<std::string> Calls;
    uint8_t* EndOfStream = nullptr; // the flag that the last Play handed over
};

// The fake's one state; exported under this name.
using FakeMpegdllStateFunc = FakeMpegdll* (*)();
