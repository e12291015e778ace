// Our "mpegdll.dll" for real, driven through TMPEGPlayer: MP3 fixtures decoded into WAV files.
#include "MPEGPlayer.h"
#include "PlayerErrors.h"

#include <QFile>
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
