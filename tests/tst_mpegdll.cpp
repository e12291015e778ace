// Our "mpegdll.dll" for real, driven through TMPEGPlayer: MP3 fixtures decoded into WAV files.
#include "MPEGPlayer.h"
#include "PlayerErrors.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int32_t DeviceSound = 0, DeviceWavFile = 1;
constexpr int EndTimeout = 20000; // ms; the fixtures last 1.5 s and 0.5 s

std::string Fixture(const char* name) {
    return std::string(SORVEL_FIXTURES) + "/" + name;
}

struct WavInfo {
    bool Valid = false;
    int Rate = 0, Channels = 0, Bits = 0;
    qint64 Frames = -1;
};

// Runs an encoder (sox, lame, twolame); false if it fails.
bool runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Reads a finished WAV file: the header must describe exactly the data that follows it.
WavInfo ReadWav(const QString& path) {
    QFile file(path);
    WavInfo info;
    if (!file.open(QIODevice::ReadOnly)) return info;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return info;
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = u32(at + 4);
        if (id == "fmt ") {
            info.Channels = u16(at + 10);
            info.Rate = int(u32(at + 12));
            info.Bits = u16(at + 22);
        } else if (id == "data") {
            if (at + 8 + size != bytes.size() || info.Channels == 0) return info;
            info.Frames = size / (info.Channels * info.Bits / 8);
            info.Valid = true;
            return info;
        }
        at += 8 + size + (size & 1);
    }
    return info;
}

// Waits until the player reports the end of its stream. PlayFinished resets what it reports, and
// QTRY_VERIFY evaluates its expression once more at the end, so the answer is latched.
#define WAIT_FOR_END(player)                                                                                 \
    do {                                                                                                     \
        bool finished = false;                                                                               \
        QTRY_VERIFY_WITH_TIMEOUT(finished || (finished = (player)->PlayFinished()), EndTimeout);             \
    } while (false)

} // namespace

class TestMpegdll : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // A player of our library, writing WAV files to `wav` in the test's folder.
    std::unique_ptr<TMPEGPlayer> Player(const QString& wav = "out.wav") {
        auto player = std::make_unique<TMPEGPlayer>();
        player->SetPathToDLL(SORVEL_BUILD_DIR);
        player->InitLibrary();
        player->SetOutputDevice(DeviceWavFile);
        player->SetOutFilename(QFile::encodeName(FDir.filePath(wav)).toStdString());
        return player;
    }

    std::string WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(FDir.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
        file.write(bytes);
        return QFile::encodeName(file.fileName()).toStdString();
    }

    static QByteArray ReadFixture(const char* name) {
        QFile file(QString::fromStdString(Fixture(name)));
        if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
        return file.readAll();
    }

private slots:
    void init() { QVERIFY(FDir.isValid()); }

    // The library holds one stream for the whole process: leave none open for the next test.
    void cleanup() {
        ErrorOf([&] { Player()->Close(); });
    }

    void playsToTheEnd_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<qint64>("frames");
        QTest::newRow("1.5 s") << "tone-1500ms.mp3" << qint64(66150);
        QTest::newRow("0.5 s") << "tone-500ms.mp3" << qint64(22050);
    }
    void playsToTheEnd() {
        QFETCH(QString, fixture);
        QFETCH(qint64, frames);
        auto player = Player();
        player->SetStreamName(Fixture(qPrintable(fixture)));
        player->Open();
        player->Play();
        WAIT_FOR_END(player);
        QCOMPARE(player->PlayFinished(), false); // "ResetPlayerMode" cleared the flag
        player->Close();
        const WavInfo wav = ReadWav(FDir.filePath("out.wav"));
        QVERIFY(wav.Valid);
        QCOMPARE(wav.Rate, 44100);
        QCOMPARE(wav.Channels, 1);
        QCOMPARE(wav.Bits, 16);
        QCOMPARE(wav.Frames, frames);
    }

    // Stop holds the stream where it is; Play goes on from there, so the file holds the whole
    // song once. After the end, Play starts it over.
    void stopAndResume() {
        auto player = Player();
        player->SetStreamName(Fixture("tone-1500ms.mp3"));
        player->Open();
        player->Play();
        player->Stop();
        player->Stop();     // already stopped: still fine
        QTest::qWait(1700); // longer than the song: had it gone on playing, it would have ended
        QCOMPARE(player->PlayFinished(), false);
        player->Play();
        player->Play(); // already playing: still fine
        WAIT_FOR_END(player);
        player->Stop(); // after the end: still fine

        player->Play();
        WAIT_FOR_END(player);
        player->Close();
        QCOMPARE(ReadWav(FDir.filePath("out.wav")).Frames, 2 * 66150);
    }

    // Close in the middle of a song ends it with a well-formed file; another song opens after it.
    void closeAndOpenAnother() {
        auto player = Player("first.wav");
        player->SetStreamName(Fixture("tone-1500ms.mp3"));
        player->Open();
        player->Play();
        player->Close();
        QVERIFY(ReadWav(FDir.filePath("first.wav")).Valid);
        QCOMPARE(player->PlayFinished(), false);

        player->SetOutFilename(QFile::encodeName(FDir.filePath("second.wav")).toStdString());
        player->SetStreamName(Fixture("tone-500ms.mp3"));
        player->Open();
        player->Play();
        WAIT_FOR_END(player);
        player->Close();
        QCOMPARE(ReadWav(FDir.filePath("second.wav")).Frames, 22050);
    }

    // Every kind of MPEG audio that Debian's encoders make plays from its first frame to its last:
    // half a second of noise, encoded, comes out as half a second at the song's rate and channels.
    // lame's header gives the exact length; without it (and from twolame) the decoder also plays
    // the encoder's delay and padding, so the song may only come out longer, never shorter.
    void everyKind_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QStringList>("encoder");
        QTest::addColumn<bool>("exact");
        const auto lame = [](const QStringList& args) { return QStringList{"lame", "--quiet"} + args; };
        const auto row = [](const char* name, int rate, int channels, const QStringList& encoder,
                            bool exact) { QTest::newRow(name) << rate << channels << encoder << exact; };
        row("MPEG-1 III 44.1 kHz joint stereo CBR", 44100, 2, lame({"-m", "j", "-b", "128"}), true);
        row("MPEG-1 III 48 kHz stereo VBR", 48000, 2, lame({"-m", "s", "-V", "2"}), true);
        row("MPEG-1 III 32 kHz mono ABR", 32000, 1, lame({"-m", "m", "--abr", "64"}), true);
        row("MPEG-2 III 24 kHz joint stereo VBR", 24000, 2, lame({"-m", "j", "-V", "5"}), true);
        row("MPEG-2 III 22.05 kHz mono CBR", 22050, 1, lame({"-m", "m", "-b", "64"}), true);
        row("MPEG-2 III 16 kHz stereo ABR", 16000, 2, lame({"-m", "s", "--abr", "48"}), true);
        row("MPEG-2.5 III 12 kHz joint stereo ABR", 12000, 2, lame({"-m", "j", "--abr", "24"}), true);
        row("MPEG-2.5 III 11.025 kHz stereo VBR", 11025, 2, lame({"-m", "s", "-V", "7"}), true);
        row("MPEG-2.5 III 8 kHz mono CBR", 8000, 1, lame({"-m", "m", "-b", "24"}), true);
        // Frames too small for lame's header: the length is not known.
        row("MPEG-2.5 III 8 kHz mono, 16 kbit/s", 8000, 1, lame({"-m", "m", "-b", "16"}), false);
        row("ID3v2 tag", 44100, 2, lame({"--id3v2-only", "--tt", "Title", "--ta", "Artist", "--tl", "Album"}),
            true);
        row("no Xing/LAME header", 44100, 2, lame({"-t", "-b", "160"}), false);
        row("no header, VBR", 22050, 1, lame({"-t", "-V", "4"}), false);
        row("layer II 44.1 kHz stereo", 44100, 2, {"twolame", "--quiet", "-b", "192"}, false);
        row("layer II 48 kHz mono", 48000, 1, {"twolame", "--quiet", "-m", "m", "-b", "96"}, false);
        row("layer II 24 kHz joint stereo", 24000, 2, {"twolame", "--quiet", "-m", "j", "-b", "64"}, false);
    }
    void everyKind() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QStringList, encoder);
        QFETCH(bool, exact);
        const QString wav = FDir.filePath("noise.wav"), mp3 = FDir.filePath("song.mp3");
        QFile::remove(mp3);
        QVERIFY(runTool("sox", {"-n", "-r", QString::number(rate), "-c", QString::number(channels), "-b",
                                "16", wav, "synth", "0.5", "whitenoise", "vol", "0.5"}));
        if (encoder[0] == "lame") // at the input's rate, whatever the bit rate
            encoder << "--resample" << QString::number(rate / 1000.0);
        QVERIFY(runTool(encoder[0], encoder.mid(1) << wav << mp3));
        auto player = Player();
        player->SetStreamName(QFile::encodeName(mp3).toStdString());
        player->Open();
        player->Play();
        WAIT_FOR_END(player);
        player->Close();
        const WavInfo out = ReadWav(FDir.filePath("out.wav"));
        QVERIFY(out.Valid);
        QCOMPARE(out.Rate, rate);
        QCOMPARE(out.Channels, channels);
        const qint64 frames = rate / 2;
        if (exact)
            QCOMPARE(out.Frames, frames);
        else // the encoder's delay and padding: at most two frames of 1152 samples and a decoder's delay
            QVERIFY2(out.Frames >= frames && out.Frames <= frames + 2 * 1152 + 529,
                     qPrintable(QString::number(out.Frames)));
    }

    // Files that are no MP3 are refused by Open, and nothing is left open.
    void refusesBadFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray mp3 = ReadFixture("tone-1500ms.mp3");
        QByteArray noise(20000, 0);
        quint32 x = 12345;
        for (auto& b : noise)
            b = char((x = x * 1103515245 + 12345) >> 24);
        QByteArray wav = "RIFF" + QByteArray(4, '\xff') + "WAVEfmt " + QByteArray(20000, '\x11');
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut inside the first frame") << mp3.left(100);
        QTest::newRow("text") << QByteArray("[Texts]\nStart=go\n").repeated(200);
        QTest::newRow("noise") << noise;
        QTest::newRow("zeros") << QByteArray(20000, 0);
        QTest::newRow("WAV header") << wav;
    }
    void refusesBadFiles() {
        QFETCH(QByteArray, bytes);
        auto player = Player();
        player->SetStreamName(WriteFile("bad.mp3", bytes));
        QCOMPARE(ErrorOf([&] { player->Open(); }), "Incorrect mode");
        QCOMPARE(ErrorOf([&] { player->Play(); }), "MPEG library not initialized");
        player->SetStreamName(Fixture("tone-500ms.mp3"));
        QCOMPARE(ErrorOf([&] { player->Open(); }), "");
    }

    void refusesMissingFileAndFolder() {
        auto player = Player();
        player->SetStreamName(QFile::encodeName(FDir.filePath("no-such.mp3")).toStdString());
        QCOMPARE(ErrorOf([&] { player->Open(); }), "Incorrect mode");
        player->SetStreamName(QFile::encodeName(FDir.path()).toStdString());
        QCOMPARE(ErrorOf([&] { player->Open(); }), "Incorrect mode");
    }

    // A file cut in the middle plays what it has and ends cleanly.
    void truncatedFileEnds() {
        auto player = Player();
        player->SetStreamName(WriteFile("half.mp3", ReadFixture("tone-1500ms.mp3").left(6000)));
        player->Open();
        player->Play();
        WAIT_FOR_END(player);
        player->Close();
        const WavInfo wav = ReadWav(FDir.filePath("out.wav"));
        QVERIFY(wav.Valid);
        QVERIFY(wav.Frames > 0 && wav.Frames < 66150);
    }

    // Calls that do not fit the library's state answer with failure and change nothing.
    void stateRules_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("messages");
        const QString im = "Incorrect mode", ni = "MPEG library not initialized";
        const auto row = [](const char* name, const QStringList& steps, const QStringList& messages) {
            QTest::newRow(name) << steps << messages;
        };
        row("Play without Open", {"Play", "Open", "Play"}, {ni, "", ""});
        row("Stop without Open", {"Stop", "Open", "Stop"}, {im, "", ""});
        row("Close without Open", {"Close", "Close"}, {"", ""});
        row("Open twice", {"Open", "Open", "Play", "Close", "Open"}, {"", im, "", "", ""});
        row("unknown device", {"Open", "Device 7", "Play", "Device 1", "Play"}, {"", "", ni, "", ""});
        row("WAV without a name", {"Open", "No file", "Play"}, {"", "", ni});
        row("WAV in a missing folder", {"Open", "Missing folder", "Play", "Stop"}, {"", "", ni, ""});
    }
    void stateRules() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, messages);
        auto player = Player();
        player->SetStreamName(Fixture("tone-500ms.mp3"));
        const std::map<QString, std::function<void()>> run{
            {"Open", [&] { player->Open(); }},
            {"Play", [&] { player->Play(); }},
            {"Stop", [&] { player->Stop(); }},
            {"Close", [&] { player->Close(); }},
            {"Device 7", [&] { player->SetOutputDevice(7); }},
            {"Device 1", [&] { player->SetOutputDevice(DeviceWavFile); }},
            {"No file", [&] { player->SetOutFilename(""); }},
            {"Missing folder",
             [&] { player->SetOutFilename(FDir.filePath("no/such/out.wav").toStdString()); }},
        };
        QStringList got;
        for (const auto& step : steps)
            got << ErrorOf(run.at(step));
        QCOMPARE(got, messages);
    }

    // No sound output (no sound server, no ALSA device): the song plays in silence as with the
    // speakers off, stops and resumes, and ends; a later song plays the same way.
    void withoutSoundOutput() {
        const QByteArray server = qgetenv("PULSE_SERVER"), alsa = qgetenv("ALSA_CONFIG_PATH");
        const std::string alsaConfig = WriteFile("asound.conf", "pcm.!default { type hw card 99 }\n");
        qputenv("PULSE_SERVER", QFile::encodeName(FDir.filePath("no-such-server")));
        qputenv("ALSA_CONFIG_PATH", QByteArray::fromStdString(alsaConfig));
        auto player = Player();
        player->SetOutputDevice(DeviceSound);
        for (const char* song : {"tone-500ms.mp3", "tone-1500ms.mp3"}) {
            player->SetStreamName(Fixture(song));
            player->Open();
            QCOMPARE(ErrorOf([&] { player->Play(); }), QString());
            player->Stop();
            player->Play();
            WAIT_FOR_END(player);
            player->Close();
        }
        qputenv("PULSE_SERVER", server);
        qputenv("ALSA_CONFIG_PATH", alsa);
        if (server.isNull()) qunsetenv("PULSE_SERVER");
        if (alsa.isNull()) qunsetenv("ALSA_CONFIG_PATH");
    }
};

QTEST_GUILESS_MAIN(TestMpegdll)
#include "tst_mpegdll.moc"
