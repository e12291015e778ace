#pragma once
// A real sound server for the music tests and the gap benchmark: PulseAudio with a null output,
// started in a folder of its own; the output's monitor recorded; songs made with sox, lame and
// twolame; and the songs told apart in a recording, so that the silence between two songs and the
// length of each can be measured on the server's own clock.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <cmath>
#include <vector>

class SoundServer {
public:
    ~SoundServer() { Stop(); }

    // Starts it and waits until it answers.
    bool Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "XDG_CONFIG_HOME"})
            env.insert(name, FDir.path());
        env.remove("DISPLAY"); // no X11 session bus to look for
        FServer.setProcessEnvironment(env);
        FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FServer.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--log-level=error", "-F", "/dev/null", "-L", "module-null-sink sink_name=" + Sink(),
                       "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + Socket()});
        if (!FServer.waitForStarted(10000)) return false;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && FServer.state() == QProcess::Running) {
            if (Pactl({"info"}).contains("Server String")) return true;
            QThread::msleep(100);
        }
        return false;
    }
    void Stop() {
        if (FServer.state() == QProcess::NotRunning) return;
        FServer.terminate();
        if (!FServer.waitForFinished(10000)) {
            FServer.kill();
            FServer.waitForFinished(5000);
        }
    }
    static QString Sink() { return "sorvel_test"; }
    QString Socket() const { return FDir.path() + "/native"; }
    QString Address() const { return "unix:" + Socket(); }
    // An environment whose sound goes to this server.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", Address());
        return env;
    }

    QString Pactl(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start("pactl", args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

private:
    QTemporaryDir FDir;
    QProcess FServer;
};

// What the null output plays, from Start to Stop, as 16-bit stereo samples at 44.1 kHz. The
// recorder writes to a file of its own, so that nobody has to read it as it goes.
class SoundRecorder {
public:
    static constexpr int Rate = 44100;

    bool Start(const SoundServer& server) {
        if (!FDir.isValid()) return false;
        FRecorder.setProcessEnvironment(server.Environment());
        FRecorder.setStandardOutputFile(FDir.filePath("recording.raw"));
        FRecorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FRecorder.start("parec", {"--device=" + SoundServer::Sink() + ".monitor", "--raw", "--format=s16le",
                                  "--rate=" + QString::number(Rate), "--channels=2", "--latency-msec=20"});
        return FRecorder.waitForStarted(10000);
    }
    // The samples recorded, left and right interleaved.
    std::vector<int16_t> Stop() {
        FRecorder.terminate();
        FRecorder.waitForFinished(10000);
        QFile file(FDir.filePath("recording.raw"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        std::vector<int16_t> samples(size_t(bytes.size()) / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
        return samples;
    }

private:
    QTemporaryDir FDir;
    QProcess FRecorder;
};

// Runs a program of the encoders (sox, lame, twolame); false if it fails.
inline bool runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// White noise of `seconds` at a level of `volume` (0 to 1) as an MP3 song made by lame, with its
// header that tells the exact length: a loud and a quiet song follow one another distinctly.
inline bool makeNoiseSong(const QString& mp3, double seconds, double volume, int rate = 44100,
                          int channels = 2) {
    const QString wav = mp3 + ".wav";
    const bool ok =
        runTool("sox", {"-n", "-r", QString::number(rate), "-c", QString::number(channels), "-b", "16", wav,
                        "synth", QString::number(seconds), "whitenoise", "vol", QString::number(volume)}) &&
        runTool("lame", {"--quiet", "-b", "128", wav, mp3});
    QFile::remove(wav);
    return ok;
}

// A recording told apart in milliseconds: each is silent, quiet or loud by its loudness (root mean
// square). The songs are noise at two levels: the quiet song's milliseconds lie between 500 and
// 1 100, the loud one's above 4 500, silence at 0.
enum class Level { Silent, Quiet, Loud };
struct Stretch {
    Level Kind;
    int StartMs, LengthMs;
};
inline std::vector<Stretch> stretches(const std::vector<int16_t>& stereo) {
    constexpr size_t PerMs = SoundRecorder::Rate / 1000 * 2;
    constexpr double SilentBelow = 100, LoudFrom = 2500;
    std::vector<Stretch> out;
    for (size_t at = 0, ms = 0; at + PerMs <= stereo.size(); at += PerMs, ++ms) {
        double sum = 0;
        for (size_t i = at; i < at + PerMs; ++i)
            sum += double(stereo[i]) * stereo[i];
        const double rms = std::sqrt(sum / PerMs);
        const Level kind = rms < SilentBelow ? Level::Silent : rms < LoudFrom ? Level::Quiet : Level::Loud;
        if (!out.empty() && out.back().Kind == kind)
            ++out.back().LengthMs;
        else
            out.push_back({kind, int(ms), 1});
    }
    return out;
}

// One song followed by the other: the silence between them (0 when the first sample of the next
// follows the last of the one before), and the length of the song that both ends of the recording
// enclose. A change of level with silence or nothing between is a change of song.
struct SongChange {
    Level From, To;
    int AtMs, GapMs;
};
inline std::vector<SongChange> songChanges(const std::vector<Stretch>& parts) {
    std::vector<SongChange> changes;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].Kind == Level::Silent) continue;
        // The song before: the last sounding stretch before this one.
        size_t before = i - 1;
        int gap = 0;
        if (parts[before].Kind == Level::Silent) {
            if (before == 0) continue;
            gap = parts[before].LengthMs;
            --before;
        }
        if (parts[before].Kind != parts[i].Kind)
            changes.push_back({parts[before].Kind, parts[i].Kind, parts[i].StartMs, gap});
    }
    return changes;
}
