#include "MPEGPlayer.h"

#include "toolkit/Files.h"
#include "toolkit/Threads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The library's exports. Byte results are read as one byte, whatever else the register holds.
using TInitFunc = int32_t(SORVEL_STDCALL*)();
using TOpenFunc = uint8_t(SORVEL_STDCALL*)(char* streamName);
using TSetPriorityFunc = uint8_t(SORVEL_STDCALL*)(int32_t priority);
using TSetOutputDeviceFunc = uint8_t(SORVEL_STDCALL*)(int32_t device, char* outFilename);
using TPlayFunc = int32_t(SORVEL_STDCALL*)(int32_t startPos, int32_t endPos, uint8_t* endOfStream);
using TCommandFunc = uint8_t(SORVEL_STDCALL*)();

// A zero-terminated copy of `s` in a buffer of `size` bytes, cut to fit when it is longer.
std::unique_ptr<char[]> ZeroTerminated(const std::string& s, size_t size) {
    auto buffer = std::make_unique<char[]>(size); // zero-filled
    std::memcpy(buffer.get(), s.data(), std::min(s.size(), size - 1));
    return buffer;
}

// End-of-stream bytes of players that are gone. Each stays, and stays reachable, for the rest of the
// run: the library may write it from its own thread at any time until the process ends.
std::vector<uint8_t*>& LeftToTheLibrary() {
    static auto* bytes = new std::vector<uint8_t*>;
    return *bytes;
}

} // namespace

static_assert(std::atomic_ref<uint8_t>::required_alignment == alignof(uint8_t));

TMPEGPlayer::TMPEGPlayer(QObject* owner) : QObject(owner), FEndOfStream(new uint8_t(0)) {}

TMPEGPlayer::~TMPEGPlayer() {
    // After a Play the library may still write the flag; leave the byte to it for the rest of the run.
    if (FEndOfStreamHandedOut)
        LeftToTheLibrary().push_back(FEndOfStream);
    else
        delete FEndOfStream;
}

std::string TMPEGPlayer::LibraryPath(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != toolkit::PathDelim) path += toolkit::PathDelim;
    return path + "mpegdll.dll";
}

void TMPEGPlayer::SetStreamName(const std::string& name) {
    FStreamName = name;
    if (FAutoPlay) {
        Open();
        Play();
    }
}

void TMPEGPlayer::InitLibrary() {
    {
        auto path = ZeroTerminated(LibraryPath(FPathToDLL), LibraryPathSize);
        FHandle = toolkit::loadLibrary(path.get());
    }
    if (!FHandle) throw TMPEGError("Can't load MPEG library");
    auto init = toolkit::findFunction<TInitFunc>(FHandle, "init");
    if (!init || init() == 0) throw TMPEGError("Can't initialize MPEG library");
}

void TMPEGPlayer::Open() {
    if (FStreamName.empty()) throw TMPEGError("Can't play non-specified stream");
    if (!FHandle) throw TMPEGError("MPEG library not loaded");
    auto open = toolkit::findFunction<TOpenFunc>(FHandle, "Open");
    if (!open) throw TMPEGError("MPEG library not initialized");
    uint8_t result;
    {
        auto name = ZeroTerminated(FStreamName, StreamNameSize);
        result = open(name.get());
    }
    if (result == 0) throw TMPEGError("Incorrect mode");
}

void TMPEGPlayer::Play() {
    toolkit::assertThreadOf(this, "TMPEGPlayer::Play");
    if (!FHandle) throw TMPEGError("MPEG library not loaded");
    auto setPriority = toolkit::findFunction<TSetPriorityFunc>(FHandle, "SetPriority");
    if (!setPriority || setPriority(FPlayerPriority) == 0) throw TMPEGError("MPEG library not initialized");
    auto setOutputDevice = toolkit::findFunction<TSetOutputDeviceFunc>(FHandle, "SetOutputDevice");
    if (!setOutputDevice) throw TMPEGError("MPEG library not initialized");
    uint8_t result;
    {
        auto outFilename = ZeroTerminated(FOutFilename, OutFilenameSize);
        result = setOutputDevice(FOutputDevice, outFilename.get());
    }
    if (result == 0) throw TMPEGError("MPEG library not initialized");
    auto play = toolkit::findFunction<TPlayFunc>(FHandle, "Play");
    if (!play) throw TMPEGError("MPEG library not initialized");
    FEndOfStreamHandedOut = true;
    if (play(FStartPos, FEndPos, FEndOfStream) != 0) throw TMPEGError("MPEG library not initialized");
}

namespace {

void RunCommand(toolkit::LibraryHandle library, const char* name) {
    if (!library) throw TMPEGError("MPEG library not loaded");
    auto command = toolkit::findFunction<TCommandFunc>(library, name);
    if (!command) throw TMPEGError("MPEG library not initialized");
    if (command() == 0) throw TMPEGError("Incorrect mode");
}

} // namespace

void TMPEGPlayer::Stop() {
    RunCommand(FHandle, "Stop");
}

void TMPEGPlayer::Close() {
    RunCommand(FHandle, "Close");
}

bool TMPEGPlayer::PlayFinished() {
    toolkit::assertThreadOf(this, "TMPEGPlayer::PlayFinished");
    if (!FHandle) throw TMPEGError("MPEG library not loaded");
    // The library writes the byte from its own thread.
    if (std::atomic_ref<uint8_t>(*FEndOfStream).load() == 0) return false;
    auto reset = toolkit::findFunction<TCommandFunc>(FHandle, "ResetPlayerMode");
    if (!reset || reset() == 0) throw TMPEGError("MPEG library not initialized");
    return true;
}
