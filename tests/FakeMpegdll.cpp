// A stand-in for "mpegdll.dll": answers as the test says and records every call.
#include "FakeMpegdll.h"
#include "mpegdll.h"

#include <string>

namespace {
// One state for the whole loaded library: the exports below read their answers from it and append
// to its Calls. Nothing here clears it, so calls pile up until the test empties the list itself.
FakeMpegdll State;
}

// The pointer is to static storage, so it holds only while the library stays loaded, and the
// caller must not delete it.
MPEGDLL_EXPORT FakeMpegdll* fakeMpegdll() {
    return &State;
}

#ifndef FAKE_WITHOUT_init
// Defining the macro drops the whole function, so a lookup of that name in the built variant finds
// nothing.
MPEGDLL_EXPORT int32_t MPEGDLL_CALL init() {
    State.Calls.push_back("init");
    return State.InitResult;
}
#endif

#ifndef FAKE_WITHOUT_Open
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL Open(char* streamName) {
    // The name is copied into the record, so the caller's buffer may change afterwards; it must
    // not be null, as std::string cannot be built from a null pointer.
    State.Calls.push_back("Open(" + std::string(streamName) + ")");
    return State.OpenResult;
}
#endif

#ifndef FAKE_WITHOUT_SetPriority
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL SetPriority(int32_t priority) {
    State.Calls.push_back("SetPriority(" + std::to_string(priority) + ")");
    return State.SetPriorityResult;
}
#endif

#ifndef FAKE_WITHOUT_SetOutputDevice
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL SetOutputDevice(int32_t device, char* outFilename) {
    State.Calls.push_back("SetOutputDevice(" + std::to_string(device) + "," + std::string(outFilename) + ")");
    return State.SetOutputDeviceResult;
}
#endif

#ifndef FAKE_WITHOUT_Play
MPEGDLL_EXPORT int32_t MPEGDLL_CALL Play(int32_t startPos, int32_t endPos, uint8_t* endOfStream) {
    State.Calls.push_back("Play(" + std::to_string(startPos) + "," + std::to_string(endPos) + ")");
    // Only the pointer is kept and nothing is written through it here: the test can raise the flag
    // later, while the caller's variable still lives.
    State.EndOfStream = endOfStream;
    return State.PlayResult;
}
#endif

#ifndef FAKE_WITHOUT_Stop
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL Stop() {
    State.Calls.push_back("Stop");
    return State.StopResult;
}
#endif

#ifndef FAKE_WITHOUT_Close
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL Close() {
    State.Calls.push_back("Close");
    return State.CloseResult;
}
#endif

#ifndef FAKE_WITHOUT_ResetPlayerMode
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL ResetPlayerMode() {
    State.Calls.push_back("ResetPlayerMode");
    return State.ResetPlayerModeResult;
}
#endif
