// "mpegdll.dll": plays one MP3 stream at a time, decoded by libmpg123 and sent to libout123, on a
// worker thread of its own. See README.md for the states and the meaning of the settings.
#include "mpegdll.h"

#include <mpg123.h>
#include <out123.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

enum : int32_t {
    DeviceSound = 0,   // the system's sound output
    DeviceWavFile = 1, // a WAV file, written at the pace of a sound output
};

// The sound output modules tried for DeviceSound. out123's own default list goes on to modules
// that "open" on a machine without sound and then hang (OpenAL's, on a null device, never returns
// from closing); a missing sound output must be a failure instead.
#ifdef __linux__
const char* const SoundModules = "pulse,alsa";
#else
const char* const SoundModules = nullptr; // out123's default for the platform
#endif

struct OutputChoice {
    int32_t Device = DeviceSound;
    std::string File;
    bool operator==(const OutputChoice&) const = default;
};

using Clock = std::chrono::steady_clock;

// A song's file, read through a buffer: libmpg123 reads each frame's header and then its body, and
// searches damaged data for the next frame one byte at a time; a system call for each costs more
// than decoding the frame.
class SongFile {
public:
    // The name is UTF-8, as libmpg123 takes it on every platform.
    explicit SongFile(const char* name)
        : FIn(std::filesystem::path(reinterpret_cast<const char8_t*>(name)), std::ios::binary) {}
    bool IsOpen() const { return FIn.is_open(); }

    // libmpg123's reader: like POSIX read and lseek.
    static mpg123_ssize_t Read(void* file, void* buffer, size_t bytes) {
        std::ifstream& in = static_cast<SongFile*>(file)->FIn;
        in.read(static_cast<char*>(buffer), std::streamsize(bytes));
        if (in.bad()) return -1;
        const std::streamsize got = in.gcount();
        in.clear(); // the end of the file is no error: the next read gives 0 bytes
        return mpg123_ssize_t(got);
    }
    static off_t Seek(void* file, off_t offset, int whence) {
        std::ifstream& in = static_cast<SongFile*>(file)->FIn;
        in.clear();
        in.seekg(offset, whence == SEEK_SET   ? std::ios::beg
                         : whence == SEEK_CUR ? std::ios::cur
                                              : std::ios::end);
        const std::streamoff at = in.tellg();
        return in && at >= 0 ? off_t(at) : off_t(-1);
    }

private:
    std::ifstream FIn;
};

// A WAV file is written at the pace of a sound output, so that a song takes its own time; a fuzzing
// build writes it as fast as it decodes.
#ifdef MPEGDLL_UNPACED_WAV
constexpr bool PaceWavFile = false;
#else
constexpr bool PaceWavFile = true;
#endif

class Player {
public:
    ~Player() { Close(); } // the process ends: end the stream and join the worker

    int32_t Init();
    uint8_t Open(const char* name);
    uint8_t SetPriority(int32_t priority);
    uint8_t SetOutputDevice(int32_t device, const char* file);
    int32_t Play(uint8_t* endOfStream);
    uint8_t Stop();
    uint8_t Close();
    uint8_t ResetPlayerMode();

private:
    void Work();
    bool OpenOutput();
    void CloseOutput();
    void SetFlag(uint8_t value) {
        if (FFlag) std::atomic_ref<uint8_t>(*FFlag).store(value);
    }
    Clock::duration PlayedTime() const {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(FPlayed) / FRate));
    }

    std::mutex FCalls; // one export call at a time
    std::mutex FLock;  // everything below, between the calls and the worker
    std::condition_variable FChanged;

    bool FInitialized = false;
    int32_t FPriority = 1;
    OutputChoice FNextOutput; // for the following Play

    mpg123_handle* FStream = nullptr; // the open stream, or none
    std::unique_ptr<SongFile> FSong;  // the file FStream reads
    long FRate = 0;
    int FChannels = 0;
    long FPlayed = 0;                   // sample frames sent to the output since the start of the stream
    std::vector<unsigned char> FBuffer; // decoded samples on their way to the output
    out123_handle* FOut = nullptr;
    // No sound output could be opened, or it went away: the stream plays on in silence at its own
    // pace, as it would with the speakers off, and still ends.
    bool FSilent = false;
    OutputChoice FOutput; // what FOut (or the silence) was opened for
    uint8_t* FFlag = nullptr;

    bool FPlaying = false; // asked to sound
    bool FEnded = false;   // played to its end
    bool FQuit = false;    // Close asks the worker to end
    bool FBusy = false;    // the worker is using FStream and FOut
    std::thread FWorker;
};

int32_t Player::Init() {
    std::scoped_lock calls(FCalls);
    std::scoped_lock lock(FLock);
    if (!FInitialized && mpg123_init() != MPG123_OK) return 0;
    FInitialized = true;
    return 1;
}

uint8_t Player::Open(const char* name) {
    std::scoped_lock calls(FCalls);
    std::scoped_lock lock(FLock);
    if (!FInitialized || FStream || !name || !*name) return 0;
    mpg123_handle* stream = mpg123_new(nullptr, nullptr);
    if (!stream) return 0;
    mpg123_param2(stream, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // 16-bit samples at any rate the decoder offers, mono or stereo.
    mpg123_format_none(stream);
    const long* rates;
    size_t count;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(stream, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, encoding = 0;
    // The format comes from the first frame; a file without one is no MP3 to us. Scanning
    // the whole file checks that its frames lead somewhere and gives the exact length.
    auto song = std::make_unique<SongFile>(name);
    const bool ok =
        song->IsOpen() &&
        mpg123_replace_reader_handle(stream, SongFile::Read, SongFile::Seek, nullptr) == MPG123_OK &&
        mpg123_open_handle(stream, song.get()) == MPG123_OK &&
        mpg123_getformat(stream, &rate, &channels, &encoding) == MPG123_OK &&
        mpg123_scan(stream) == MPG123_OK && mpg123_length(stream) > 0 &&
        mpg123_seek(stream, 0, SEEK_SET) == 0;
    if (!ok) {
        mpg123_delete(stream);
        return 0;
    }
    // A later frame at another rate is resampled to the first one's.
    mpg123_format_none(stream);
    mpg123_format(stream, rate, channels, encoding);
    FBuffer.resize(mpg123_outblock(stream)); // one frame: a Stop waits for no more than that
    FStream = stream;
    FSong = std::move(song);
    FRate = rate;
    FChannels = channels;
    FPlayed = 0;
    FPlaying = FEnded = false;
    return 1;
}

uint8_t Player::SetPriority(int32_t priority) {
    std::scoped_lock calls(FCalls);
    std::scoped_lock lock(FLock);
    if (!FInitialized) return 0;
    FPriority = priority; // kept; no platform meaning here
    return 1;
}

uint8_t Player::SetOutputDevice(int32_t device, const char* file) {
    std::scoped_lock calls(FCalls);
    std::scoped_lock lock(FLock);
    if (!FInitialized) return 0;
    if (device == DeviceSound) {
        FNextOutput = {DeviceSound, {}};
        return 1;
    }
    if (device == DeviceWavFile && file && *file) {
        FNextOutput = {DeviceWavFile, file};
        return 1;
    }
    return 0;
}

// With FLock held and the worker idle.
bool Player::OpenOutput() {
    if ((FOut || FSilent) && FOutput == FNextOutput) {
        if (FOut) out123_continue(FOut);
        return true;
    }
    CloseOutput();
    FOut = out123_new();
    if (!FOut) return false;
    out123_param2(FOut, OUT123_FLAGS, OUT123_QUIET, 0, nullptr);
    const bool ok = FNextOutput.Device == DeviceWavFile
                        ? out123_open(FOut, "wav", FNextOutput.File.c_str()) == OUT123_OK
                        : out123_open(FOut, SoundModules, nullptr) == OUT123_OK;
    if (!ok || out123_start(FOut, FRate, FChannels, MPG123_ENC_SIGNED_16) != OUT123_OK) {
        out123_del(FOut);
        FOut = nullptr;
        // A file that cannot be written is a failure; a machine without sound is not.
        if (FNextOutput.Device != DeviceSound) return false;
        FSilent = true;
    }
    FOutput = FNextOutput;
    return true;
}

void Player::CloseOutput() {
    if (FOut) {
        out123_drop(FOut);
        out123_del(FOut); // closing finishes a WAV file
        FOut = nullptr;
    }
    FSilent = false;
}

int32_t Player::Play(uint8_t* endOfStream) {
    std::scoped_lock calls(FCalls);
    std::unique_lock lock(FLock);
    if (!FInitialized || !FStream) return 1;
    if (FPlaying && !FEnded) { // sounding already
        FFlag = endOfStream;
        return 0;
    }
    // A Stop may still be settling in the worker.
    FChanged.wait(lock, [&] { return !FBusy; });
    if (!OpenOutput()) return 1;
    if (FEnded) { // once more from the start
        mpg123_seek(FStream, 0, SEEK_SET);
        FPlayed = 0;
        FEnded = false;
    }
    if (!FWorker.joinable()) FWorker = std::thread(&Player::Work, this); // waits for the lock
    FFlag = endOfStream;
    SetFlag(0);
    FPlaying = true;
    FChanged.notify_all();
    return 0;
}

uint8_t Player::Stop() {
    std::scoped_lock calls(FCalls);
    std::scoped_lock lock(FLock);
    if (!FInitialized || !FStream) return 0;
    FPlaying = false;
    FChanged.notify_all();
    return 1;
}

uint8_t Player::Close() {
    std::scoped_lock calls(FCalls);
    std::unique_lock lock(FLock);
    if (!FInitialized) return 0;
    if (!FStream) return 1;
    FQuit = true;
    FChanged.notify_all();
    lock.unlock();
    if (FWorker.joinable()) FWorker.join();
    lock.lock();
    FQuit = false;
    CloseOutput(); // the next stream tries the sound output again
    mpg123_delete(FStream);
    FStream = nullptr;
    FSong.reset();
    FFlag = nullptr; // a closed stream sets no flag
    FPlaying = FEnded = false;
    return 1;
}

uint8_t Player::ResetPlayerMode() {
    std::scoped_lock calls(FCalls);
    std::scoped_lock lock(FLock);
    if (!FInitialized) return 0;
    SetFlag(0);
    return 1;
}

void Player::Work() {
    const long frameBytes = 2 * FChannels;
    std::unique_lock lock(FLock);
    for (;;) {
        FBusy = false;
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return FQuit || (FPlaying && !FEnded); });
        if (FQuit) return;
        FBusy = true;
        // A WAV file and silence take the music as fast as it comes; pace them as a sound output
        // would.
        bool paced = (PaceWavFile && FOutput.Device == DeviceWavFile) || FSilent;
        Clock::time_point start = Clock::now() - PlayedTime();
        while (FPlaying && !FQuit) {
            lock.unlock();
            size_t done = 0;
            const int result = mpg123_read(FStream, FBuffer.data(), FBuffer.size(), &done);
            size_t sent = 0;
            for (size_t n = 1; FOut && sent < done && n > 0; sent += n) // an output may take part
                n = out123_play(FOut, FBuffer.data() + sent, done - sent);
            lock.lock();
            if (FOut && sent < done && FOutput.Device == DeviceSound) {
                // The sound output went away (its server stopped): go on in silence.
                lock.unlock();
                out123_del(FOut);
                lock.lock();
                FOut = nullptr;
                FSilent = paced = true;
                start = Clock::now() - PlayedTime();
            }
            FPlayed += long(done) / frameBytes;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
                // The end, or data that cannot be decoded any further: the stream has ended.
                lock.unlock();
                if (FOut) out123_drain(FOut);
                lock.lock();
                if (paced) FChanged.wait_until(lock, start + PlayedTime(), [&] { return FQuit; });
                if (!FQuit) {
                    FEnded = true;
                    SetFlag(1);
                }
                break;
            }
            if (paced) FChanged.wait_until(lock, start + PlayedTime(), [&] { return !FPlaying || FQuit; });
        }
        if (!FQuit && (!FPlaying || FEnded) && FOut) { // stopped: silence at once, keep the place
            lock.unlock();
            out123_drop(FOut);
            out123_pause(FOut);
            lock.lock();
        }
    }
}

Player& ThePlayer() {
    static Player player;
    return player;
}

// No exception may cross the C boundary; one that would (no memory, no thread) is a failure.
template <class R, class F> R Guarded(R failure, F call) {
    try {
        return call(ThePlayer());
    } catch (...) {
        return failure;
    }
}

} // namespace

MPEGDLL_EXPORT int32_t MPEGDLL_CALL init() {
    return Guarded<int32_t>(0, [](Player& p) { return p.Init(); });
}
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL Open(char* streamName) {
    return Guarded<uint8_t>(0, [&](Player& p) { return p.Open(streamName); });
}
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL SetPriority(int32_t priority) {
    return Guarded<uint8_t>(0, [&](Player& p) { return p.SetPriority(priority); });
}
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL SetOutputDevice(int32_t device, char* outFilename) {
    return Guarded<uint8_t>(0, [&](Player& p) { return p.SetOutputDevice(device, outFilename); });
}
MPEGDLL_EXPORT int32_t MPEGDLL_CALL Play(int32_t /*startPos*/, int32_t /*endPos*/, uint8_t* endOfStream) {
    return Guarded<int32_t>(1, [&](Player& p) { return p.Play(endOfStream); });
}
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL Stop() {
    return Guarded<uint8_t>(0, [](Player& p) { return p.Stop(); });
}
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL Close() {
    return Guarded<uint8_t>(0, [](Player& p) { return p.Close(); });
}
MPEGDLL_EXPORT uint8_t MPEGDLL_CALL ResetPlayerMode() {
    return Guarded<uint8_t>(0, [](Player& p) { return p.ResetPlayerMode(); });
}
