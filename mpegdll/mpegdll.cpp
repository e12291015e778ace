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
#include <utility>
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

// A song's end is told this long before its last sample goes to the sound output, and a song
// closed then is decoded to its end before the next one: the window has that long to notice the
// end and open the next song, however busy it is, and the next song follows without a gap.
constexpr double FollowLeadSeconds = 2.0;
// How long a sound output that played the end of a closed song stays open, after its last
// samples, for a next song to follow on it.
constexpr std::chrono::seconds KeepOutputFor{2};

// A stream: the decoder and the file it reads.
struct Stream {
    mpg123_handle* Decoder = nullptr;
    std::unique_ptr<SongFile> File;
    std::vector<unsigned char> Buffer; // decoded samples on their way to the output: one frame
    ~Stream() { mpg123_delete(Decoder); }
};

class Player {
public:
    ~Player(); // the process ends: end the stream, the worker and the output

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
    bool Playing() const { return FStream && FPlaying && !FEnded; }
    bool KeptOutputExpired() const {
        return FOut && !FStream && !FFinishing && Clock::now() >= FLastSent + KeepOutputFor;
    }
    bool OpenOutput();
    void CloseOutput();
    void Silence();
    void WaitIdle(std::unique_lock<std::mutex>& lock) {
        FChanged.wait(lock, [&] { return !FBusy; });
    }
    // Waits until the worker is idle, leaving a song finishing, if any, for the caller to silence.
    void Interrupt(std::unique_lock<std::mutex>& lock) {
        FCut = true;
        FChanged.notify_all();
        WaitIdle(lock);
        FCut = false;
        FChanged.notify_all(); // the worker may watch a kept output again
    }
    void Tell() {
        FTold = true;
        if (FFlag) std::atomic_ref<uint8_t>(*FFlag).store(1);
    }
    void ClearFlag() {
        if (FFlag) std::atomic_ref<uint8_t>(*FFlag).store(0);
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

    std::unique_ptr<Stream> FStream; // the open stream, or none
    long FRate = 0;
    int FChannels = 0;
    long FLength = 0; // the stream's sample frames
    long FPlayed = 0; // sample frames decoded since the start of the stream
    uint8_t* FFlag = nullptr;

    // A stream closed after its end was told, before it was decoded to its end: it goes on to its
    // end on the sound output, in the output's format, before the open stream's samples.
    std::unique_ptr<Stream> FFinishing;

    // The output outlives a stream that played to its end, so that the next song's samples follow
    // those of the song before.
    out123_handle* FOut = nullptr;
    // No sound output could be opened, or it went away: the stream plays on in silence at its own
    // pace, as it would with the speakers off, and still ends.
    bool FSilent = false;
    OutputChoice FOutput; // what FOut (or the silence) was opened for
    long FOutRate = 0;    // FOut's format
    int FOutChannels = 0;
    Clock::time_point FLastSent; // when FOut last took samples

    bool FPlaying = false; // asked to sound
    bool FTold = false;    // the end of the stream was told through the flag
    bool FEnded = false;   // decoded to its end
    bool FFollows = false; // the told end was noticed (ResetPlayerMode): a Close lets the next song follow
    bool FQuit = false;    // the process ends
    bool FCut = false;     // a Stop or Close silences a song finishing: the worker leaves it
    bool FBusy = false;    // the worker is using a stream or FOut
    std::thread FWorker;   // started by the first Play, ends with the process
};

Player::~Player() {
    Close();
    std::unique_lock lock(FLock);
    FQuit = true;
    FChanged.notify_all();
    lock.unlock();
    if (FWorker.joinable()) FWorker.join();
    lock.lock();
    FFinishing.reset();
    CloseOutput();
}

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
    auto stream = std::make_unique<Stream>();
    stream->Decoder = mpg123_new(nullptr, nullptr);
    if (!stream->Decoder) return 0;
    mpg123_handle* decoder = stream->Decoder;
    mpg123_param2(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // 16-bit samples at any rate the decoder offers, mono or stereo.
    mpg123_format_none(decoder);
    const long* rates;
    size_t count;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, encoding = 0;
    // The format comes from the first frame; a file without one is no MP3 to us. Scanning
    // the whole file checks that its frames lead somewhere and gives the exact length.
    stream->File = std::make_unique<SongFile>(name);
    const bool ok =
        stream->File->IsOpen() &&
        mpg123_replace_reader_handle(decoder, SongFile::Read, SongFile::Seek, nullptr) == MPG123_OK &&
        mpg123_open_handle(decoder, stream->File.get()) == MPG123_OK &&
        mpg123_getformat(decoder, &rate, &channels, &encoding) == MPG123_OK &&
        mpg123_scan(decoder) == MPG123_OK && mpg123_length(decoder) > 0 &&
        mpg123_seek(decoder, 0, SEEK_SET) == 0;
    if (!ok) return 0;
    // A later frame at another rate is resampled to the first one's.
    mpg123_format_none(decoder);
    mpg123_format(decoder, rate, channels, encoding);
    stream->Buffer.resize(mpg123_outblock(decoder)); // one frame: a Stop waits for no more than that
    FLength = long(mpg123_length(decoder));
    FStream = std::move(stream);
    FRate = rate;
    FChannels = channels;
    FPlayed = 0;
    FPlaying = FTold = FEnded = FFollows = false;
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

// An output of the given choice and format, or none.
out123_handle* NewOutput(const OutputChoice& choice, long rate, int channels) {
    out123_handle* out = out123_new();
    if (!out) return nullptr;
    out123_param2(out, OUT123_FLAGS, OUT123_QUIET, 0, nullptr);
    const bool ok = choice.Device == DeviceWavFile ? out123_open(out, "wav", choice.File.c_str()) == OUT123_OK
                                                   : out123_open(out, SoundModules, nullptr) == OUT123_OK;
    if (!ok || out123_start(out, rate, channels, MPG123_ENC_SIGNED_16) != OUT123_OK) {
        out123_del(out);
        return nullptr;
    }
    return out;
}

// With FLock held and the worker idle. A sound output of another format, kept from the song
// before, stays: the worker changes it once that song has gone to it whole.
bool Player::OpenOutput() {
    if ((FOut || FSilent) && FOutput == FNextOutput) {
        if (FOut) out123_continue(FOut);
        return true;
    }
    CloseOutput();
    FOut = NewOutput(FNextOutput, FRate, FChannels);
    if (!FOut) {
        // A file that cannot be written is a failure; a machine without sound is not.
        if (FNextOutput.Device != DeviceSound) return false;
        FSilent = true;
    }
    FOutput = FNextOutput;
    FOutRate = FRate;
    FOutChannels = FChannels;
    return true;
}

// With FLock held and the worker idle: the output goes, and what it still holds is not heard.
void Player::CloseOutput() {
    FFinishing.reset();
    if (FOut) {
        out123_drop(FOut);
        out123_del(FOut); // closing finishes a WAV file
        FOut = nullptr;
    }
    FSilent = false;
}

// With FLock held and the worker idle: nothing more of what was sent is heard, and the output waits.
void Player::Silence() {
    FFinishing.reset();
    if (!FOut) return;
    out123_drop(FOut);
    out123_pause(FOut);
}

int32_t Player::Play(uint8_t* endOfStream) {
    std::scoped_lock calls(FCalls);
    std::unique_lock lock(FLock);
    if (!FInitialized || !FStream) return 1;
    if (FPlaying && !FEnded) { // sounding already
        FFlag = endOfStream;
        return 0;
    }
    // While the song before goes on to its end, this one follows it on the same output.
    if (!FFinishing || !(FOutput == FNextOutput)) {
        Interrupt(lock); // a Stop may still be settling in the worker
        if (!OpenOutput()) return 1;
    }
    if (FEnded) { // once more from the start
        mpg123_seek(FStream->Decoder, 0, SEEK_SET);
        FPlayed = 0;
        FEnded = false;
    }
    FTold = FFollows = false; // the flag is cleared: an end near enough is told again
    if (!FWorker.joinable()) FWorker = std::thread(&Player::Work, this); // waits for the lock
    FFlag = endOfStream;
    ClearFlag();
    FPlaying = true;
    FChanged.notify_all();
    return 0;
}

uint8_t Player::Stop() {
    std::scoped_lock calls(FCalls);
    std::unique_lock lock(FLock);
    if (!FInitialized) return 0;
    FPlaying = false;
    Interrupt(lock); // the worker ends the frame it is on
    Silence();       // a song still finishing too
    return FStream ? 1 : 0;
}

uint8_t Player::Close() {
    std::scoped_lock calls(FCalls);
    std::unique_lock lock(FLock);
    if (!FInitialized) return 0;
    if (!FStream) return 1;
    FPlaying = false;
    const bool follows = FFollows && FOut && FOutput.Device == DeviceSound;
    if (follows) {
        FChanged.notify_all();
        WaitIdle(lock);
    } else {
        Interrupt(lock);
    }
    if (follows) {
        // The caller moves on from a song whose end it was told: the song goes on to its end,
        // and the next song's samples follow it on the same output.
        if (!FEnded) FFinishing = std::move(FStream);
        FLastSent = Clock::now();
    } else {
        CloseOutput(); // at once; the next stream tries the sound output again
    }
    FStream.reset();
    FFlag = nullptr; // a closed stream sets no flag
    FPlaying = FTold = FEnded = FFollows = false;
    FChanged.notify_all(); // the worker plays a stream finishing, or watches a kept output
    return 1;
}

uint8_t Player::ResetPlayerMode() {
    std::scoped_lock calls(FCalls);
    std::scoped_lock lock(FLock);
    if (!FInitialized) return 0;
    ClearFlag();
    FFollows = FTold;
    return 1;
}

void Player::Work() {
    std::unique_lock lock(FLock);
    for (;;) {
        FBusy = false;
        FChanged.notify_all();
        while (!FQuit && (FCut || (!FFinishing && !Playing() && !KeptOutputExpired()))) {
            if (FOut && !FStream && !FCut)
                FChanged.wait_until(lock, FLastSent + KeepOutputFor);
            else
                FChanged.wait(lock);
        }
        if (FQuit) return;
        FBusy = true;
        if (!FFinishing && !Playing()) { // no song followed the one that the output played last
            out123_handle* out = std::exchange(FOut, nullptr);
            lock.unlock();
            out123_drain(out);
            out123_del(out);
            lock.lock();
            continue;
        }
        if (!FFinishing && FOut && (FOutRate != FRate || FOutChannels != FChannels)) {
            // The song before, in another format, has gone to the output whole. The output for
            // this one is opened while that one plays out, so that the gap is only the sound
            // server's start of a stream.
            const OutputChoice choice = FOutput;
            const long rate = FRate;
            const int channels = FChannels;
            out123_handle* old = std::exchange(FOut, nullptr);
            lock.unlock();
            out123_handle* out = NewOutput(choice, rate, channels);
            out123_drain(old);
            out123_del(old);
            lock.lock();
            FOut = out;
            FSilent = !out;
            FOutRate = rate;
            FOutChannels = channels;
        }
        // A WAV file and silence take the music as fast as it comes; pace them as a sound output
        // would.
        bool paced = (PaceWavFile && FOutput.Device == DeviceWavFile) || FSilent;
        Clock::time_point start = Clock::now() - PlayedTime();
        while (!FQuit && !FCut && (FFinishing || FPlaying)) {
            const bool finishing = FFinishing != nullptr;
            Stream& stream = finishing ? *FFinishing : *FStream;
            const long frameBytes = 2 * (finishing ? FOutChannels : FChannels);
            lock.unlock();
            size_t done = 0;
            const int result = mpg123_read(stream.Decoder, stream.Buffer.data(), stream.Buffer.size(), &done);
            size_t sent = 0;
            for (size_t n = 1; FOut && sent < done && n > 0; sent += n) // an output may take part
                n = out123_play(FOut, stream.Buffer.data() + sent, done - sent);
            lock.lock();
            const bool end = result != MPG123_OK && result != MPG123_NEW_FORMAT;
            bool lost = false;
            if (FOut && sent < done && FOutput.Device == DeviceSound) {
                // The sound output went away (its server stopped): go on in silence.
                lock.unlock();
                out123_del(FOut);
                lock.lock();
                FOut = nullptr;
                FSilent = paced = lost = true;
                start = Clock::now() - PlayedTime();
            } else if (FOut) {
                FLastSent = Clock::now();
            }
            if (finishing) {
                if (end || lost) { // on to the open stream, in its own format
                    FFinishing.reset();
                    break;
                }
                continue;
            }
            FPlayed += long(done) / frameBytes;
            if (end) {
                // The end, or data that cannot be decoded any further: the stream has ended.
                if (paced) FChanged.wait_until(lock, start + PlayedTime(), [&] { return FQuit; });
                if (!FQuit) {
                    FEnded = true;
                    if (!FTold) Tell();
                }
                break;
            }
            // On a sound output the end is told ahead, while no song before is still finishing.
            if (!FTold && FOut && !paced && FLength - FPlayed <= long(FollowLeadSeconds * FRate)) Tell();
            if (paced) FChanged.wait_until(lock, start + PlayedTime(), [&] { return !FPlaying || FQuit; });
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
