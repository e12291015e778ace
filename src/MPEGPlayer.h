#pragma once
// TMPEGPlayer: plays music files through the decoder library "mpegdll.dll", loaded at run time
// from PathToDLL. It keeps the settings that it hands to the library, checks every answer, and
// reports each failure as a TMPEGError. Whether a stream is open, playing or stopped is the
// library's state; the player only remembers the library and the end-of-stream flag.
#include "toolkit/Exception.h"
#include "toolkit/Library.h"

#include <QObject>
#include <cstdint>
#include <string>

class TMPEGError : public Exception {
public:
    using Exception::Exception;
};

class TMPEGPlayer : public QObject {
public:
    explicit TMPEGPlayer(QObject* owner = nullptr);
    // Neither closes the stream nor unloads the library.
    ~TMPEGPlayer() override;

    int32_t PlayerPriority() const { return FPlayerPriority; }
    void SetPlayerPriority(int32_t v) { FPlayerPriority = v; }
    bool AutoPlay() const { return FAutoPlay; }
    void SetAutoPlay(bool v) { FAutoPlay = v; }
    const std::string& StreamName() const { return FStreamName; }
    // Stores the name; with AutoPlay on, then opens and plays it.
    void SetStreamName(const std::string& name);
    int32_t OutputDevice() const { return FOutputDevice; }
    void SetOutputDevice(int32_t v) { FOutputDevice = v; }
    const std::string& OutFilename() const { return FOutFilename; }
    void SetOutFilename(const std::string& v) { FOutFilename = v; }
    const std::string& PathToDLL() const { return FPathToDLL; }
    void SetPathToDLL(const std::string& v) { FPathToDLL = v; }
    int32_t StartPos() const { return FStartPos; }
    void SetStartPos(int32_t v) { FStartPos = v; }
    int32_t EndPos() const { return FEndPos; }
    void SetEndPos(int32_t v) { FEndPos = v; }

    void InitLibrary();
    void Open();
    void Play();
    void Stop();
    void Close();
    // Whether the library has flagged the end of the stream; each time it has, "ResetPlayerMode".
    bool PlayFinished();

    // The library file for a folder: the folder and "mpegdll.dll" joined by one separator;
    // the bare file name for an empty folder.
    static std::string LibraryPath(const std::string& folder);

    // Sizes of the zero-terminated copies handed to the library; longer strings are cut to fit.
    static constexpr size_t LibraryPathSize = 260;
    static constexpr size_t StreamNameSize = 512;
    static constexpr size_t OutFilenameSize = 260;

private:
    int32_t FPlayerPriority = 1;
    bool FAutoPlay = false;
    std::string FStreamName;
    int32_t FOutputDevice = 0;
    std::string FOutFilename;
    std::string FPathToDLL;
    int32_t FStartPos = 0;
    int32_t FEndPos = 0;

    toolkit::LibraryHandle FHandle = nullptr; // set once; the library is never unloaded
    // One byte that the library sets, from its own thread, when the stream has played to its end.
    // It is on the heap so that it can outlive the player: once its address went to the library,
    // a stream still playing may write it after the player is gone.
    uint8_t* FEndOfStream;
    bool FEndOfStreamHandedOut = false;
};
