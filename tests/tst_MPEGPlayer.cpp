// TMPEGPlayer against a fake decoder library whose answers the test sets and whose calls it reads.
#include "FakeMpegdll.h"
#include "MPEGPlayer.h"
#include "PlayerErrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

const std::string FakeRoot = SORVEL_FAKE_MPEGDLL;

std::string VariantDir(const QString& variant) {
    return FakeRoot + "/" + variant.toStdString();
}

// The state of the fake in `variant`'s folder: the same file loads once per process, so this is the
// library that a player pointed at that folder talks to.
FakeMpegdll& Fake(const QString& variant) {
    auto lib = toolkit::loadLibrary(TMPEGPlayer::LibraryPath(VariantDir(variant)).c_str());
    auto state = toolkit::findFunction<FakeMpegdllStateFunc>(lib, "fakeMpegdll");
    if (!state) qFatal("fake library %s not found", qPrintable(variant));
    return *state();
}

// Fresh answers and an empty call log.
FakeMpegdll& ResetFake(const QString& variant) {
    auto& fake = Fake(variant);
    fake = FakeMpegdll();
    return fake;
}

QStringList Calls(const FakeMpegdll& fake) {
    QStringList calls;
    for (const auto& c : fake.Calls)
        calls << QString::fromStdString(c);
    return calls;
}

// Points `player` at the fake in `variant`'s folder and loads it; returns the fake, freshly reset
// after "init".
FakeMpegdll& LoadFake(TMPEGPlayer& player, const QString& variant) {
    auto& fake = ResetFake(variant);
    player.SetPathToDLL(VariantDir(variant));
    player.InitLibrary();
    fake.Calls.clear();
    return fake;
}

// Answers of the fake that a table row makes fail, by export name.
void MakeFail(FakeMpegdll& fake, const QString& name) {
    if (name == "init")
        fake.InitResult = 0;
    else if (name == "Open")
        fake.OpenResult = 0;
    else if (name == "SetPriority")
        fake.SetPriorityResult = 0;
    else if (name == "SetOutputDevice")
        fake.SetOutputDeviceResult = 0;
    else if (name == "Play")
        fake.PlayResult = 1;
    else if (name == "Stop")
        fake.StopResult = 0;
    else if (name == "Close")
        fake.CloseResult = 0;
    else if (name == "ResetPlayerMode")
        fake.ResetPlayerModeResult = 0;
    else if (!name.isEmpty())
        qFatal("unknown export %s", qPrintable(name));
}

} // namespace

class TestMPEGPlayer : public QObject {
    Q_OBJECT

private slots:
    void defaults() {
        TMPEGPlayer player;
        QCOMPARE(player.PlayerPriority(), 1);
        QCOMPARE(player.AutoPlay(), false);
        QCOMPARE(player.StreamName(), "");
        QCOMPARE(player.OutputDevice(), 0);
        QCOMPARE(player.OutFilename(), "");
        QCOMPARE(player.PathToDLL(), "");
        QCOMPARE(player.StartPos(), 0);
        QCOMPARE(player.EndPos(), 0);
    }

    void libraryPath_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        const auto row = [](const char* name, const QString& folder, const QString& path) {
            QTest::newRow(name) << folder << path;
        };
        row("empty: the platform's search", "", "mpegdll.dll");
        row("separator added", "/opt/sorvel", "/opt/sorvel/mpegdll.dll");
        row("separator kept single", "/opt/sorvel/", "/opt/sorvel/mpegdll.dll");
        row("root", "/", "/mpegdll.dll");
    }
    void libraryPath() {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(QString::fromStdString(TMPEGPlayer::LibraryPath(folder.toStdString())), path);
    }

    // InitLibrary's failures, and that a library whose "init" failed stays loaded and reachable.
    void initLibrary_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        const auto row = [](const char* name, const QString& variant, const QString& failing,
                            const QString& message) { QTest::newRow(name) << variant << failing << message; };
        row("loads, init succeeds", "complete", "", "");
        row("no such folder", "no-such-folder", "", "Can't load MPEG library");
        row("init missing", "without_init", "", "Can't initialize MPEG library");
        row("init answers 0", "complete", "init", "Can't initialize MPEG library");
    }
    void initLibrary() {
        QFETCH(QString, variant);
        QFETCH(QString, failing);
        QFETCH(QString, message);
        const bool exists = QDir(QString::fromStdString(VariantDir(variant))).exists();
        if (exists) MakeFail(ResetFake(variant), failing);

        TMPEGPlayer player;
        player.SetPathToDLL(VariantDir(variant) + "/"); // a trailing separator is not doubled
        QCOMPARE(ErrorOf([&] { player.InitLibrary(); }), message);
        if (!exists) {
            QCOMPARE(ErrorOf([&] { player.Stop(); }), "MPEG library not loaded");
            return;
        }
        player.SetStreamName("song.mp3");
        QCOMPARE(ErrorOf([&] { player.Open(); }), "");
        const QStringList init = variant == "without_init" ? QStringList() : QStringList{"init"};
        QCOMPARE(Calls(Fake(variant)), init + QStringList{"Open(song.mp3)"});
    }

    void notALibrary() {
        QTemporaryDir dir;
        QFile file(dir.filePath("mpegdll.dll"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not a library\n");
        file.close();
        TMPEGPlayer player;
        player.SetPathToDLL(QFile::encodeName(dir.path()).toStdString());
        QCOMPARE(ErrorOf([&] { player.InitLibrary(); }), "Can't load MPEG library");
    }

    // Every operation against a library that answers well, answers the failure value, or lacks
    // the export: the message raised and the calls that reached the library.
    void operations_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("variant"); // empty: no library loaded
        QTest::addColumn<QString>("failing"); // the export that answers its failure value
        QTest::addColumn<QString>("streamName");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("calls");

        const QString nl = "MPEG library not loaded", ni = "MPEG library not initialized",
                      im = "Incorrect mode", nn = "Can't play non-specified stream";
        const QStringList play{"SetPriority(1)", "SetOutputDevice(0,)", "Play(0,0)"};
        const auto row = [](const QString& name, const QString& op, const QString& variant,
                            const QString& failing, const QString& stream, const QString& message,
                            const QStringList& calls) {
            QTest::newRow(qPrintable(name)) << op << variant << failing << stream << message << calls;
        };
        const QString song = "song.mp3", ok = "complete";

        row("Open", "Open", ok, "", song, "", {"Open(song.mp3)"});
        row("Open, no name, no library", "Open", "", "", "", nn, {});
        row("Open, no name", "Open", ok, "", "", nn, {});
        row("Open, no library", "Open", "", "", song, nl, {});
        row("Open missing", "Open", "without_Open", "", song, ni, {});
        row("Open answers 0", "Open", ok, "Open", song, im, {"Open(song.mp3)"});

        row("Play, no name", "Play", ok, "", "", "", play);
        row("Play, no library", "Play", "", "", song, nl, {});
        row("SetPriority missing", "Play", "without_SetPriority", "", song, ni, {});
        row("SetPriority answers 0", "Play", ok, "SetPriority", song, ni, play.mid(0, 1));
        row("SetOutputDevice missing", "Play", "without_SetOutputDevice", "", song, ni, play.mid(0, 1));
        row("SetOutputDevice answers 0", "Play", ok, "SetOutputDevice", song, ni, play.mid(0, 2));
        row("Play missing", "Play", "without_Play", "", song, ni, play.mid(0, 2));
        row("Play answers 1", "Play", ok, "Play", song, ni, play);

        for (const QString op : {"Stop", "Close"}) {
            row(op, op, ok, "", song, "", {op});
            row(op + ", no library", op, "", "", song, nl, {});
            row(op + " missing", op, "without_" + op, "", song, ni, {});
            row(op + " answers 0", op, ok, op, song, im, {op});
        }
        row("PlayFinished, no library", "PlayFinished", "", "", "", nl, {});
    }
    void operations() {
        QFETCH(QString, operation);
        QFETCH(QString, variant);
        QFETCH(QString, failing);
        QFETCH(QString, streamName);
        QFETCH(QString, message);
        QFETCH(QStringList, calls);

        TMPEGPlayer player;
        if (!variant.isEmpty()) MakeFail(LoadFake(player, variant), failing);
        player.SetStreamName(streamName.toStdString());
        const std::map<QString, std::function<void()>> run{
            {"Open", [&] { player.Open(); }},
            {"Play", [&] { player.Play(); }},
            {"Stop", [&] { player.Stop(); }},
            {"Close", [&] { player.Close(); }},
            {"PlayFinished", [&] { player.PlayFinished(); }},
        };
        QCOMPARE(ErrorOf(run.at(operation)), message);
        if (!variant.isEmpty()) QCOMPARE(Calls(Fake(variant)), calls);
        QCOMPARE(player.StreamName(), streamName.toStdString()); // a failure leaves the name set
    }

    // Play hands every setting over, as the library sees it; strings longer than their buffers
    // arrive cut to fit.
    void settingsReachTheLibrary() {
        TMPEGPlayer player;
        auto& fake = LoadFake(player, "complete");
        player.SetPlayerPriority(-7);
        player.SetOutputDevice(1);
        player.SetOutFilename("/music/out.wav");
        player.SetStartPos(100);
        player.SetEndPos(2000);
        player.SetStreamName("/music/a b.mp3");
        player.Open();
        player.Play();
        QCOMPARE(Calls(fake), (QStringList{"Open(/music/a b.mp3)", "SetPriority(-7)",
                                           "SetOutputDevice(1,/music/out.wav)", "Play(100,2000)"}));

        fake.Calls.clear();
        player.SetStreamName(std::string(600, 's'));
        player.SetOutFilename(std::string(300, 'o'));
        player.Open();
        player.Play();
        QCOMPARE(Calls(fake),
                 (QStringList{"Open(" + QString(511, 's') + ")", "SetPriority(-7)",
                              "SetOutputDevice(1," + QString(259, 'o') + ")", "Play(100,2000)"}));
    }

    // A library path longer than its buffer is cut, and the cut path names no library.
    void longLibraryPath() {
        QTemporaryDir dir;
        QString folder = dir.path();
        while (folder.size() < 300)
            folder += "/" + QString(40, 'd');
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(QString::fromStdString(TMPEGPlayer::LibraryPath(VariantDir("complete"))),
                            folder + "/mpegdll.dll"));
        TMPEGPlayer player;
        player.SetPathToDLL(QFile::encodeName(folder).toStdString());
        QCOMPARE(ErrorOf([&] { player.InitLibrary(); }), "Can't load MPEG library");
    }

    // The flag is read without calling the library while it is clear; while the library keeps
    // it set, every call answers true and resets the library's mode.
    void playFinished() {
        TMPEGPlayer player;
        auto& fake = LoadFake(player, "complete");
        player.Play();
        uint8_t* flag = fake.EndOfStream;
        QVERIFY(flag);
        fake.Calls.clear();
        QCOMPARE(player.PlayFinished(), false);
        QCOMPARE(Calls(fake), QStringList());

        *flag = 1;
        QCOMPARE(player.PlayFinished(), true);
        QCOMPARE(player.PlayFinished(), true);
        QCOMPARE(Calls(fake), (QStringList{"ResetPlayerMode", "ResetPlayerMode"}));
        fake.ResetPlayerModeResult = 0;
        QCOMPARE(ErrorOf([&] { player.PlayFinished(); }), "MPEG library not initialized");

        *flag = 0;
        fake.Calls.clear();
        QCOMPARE(player.PlayFinished(), false);
        player.Play();
        QCOMPARE(fake.EndOfStream, flag); // the same byte at every Play
        QCOMPARE(Calls(fake).size(), 3);
    }

    void playFinishedWithoutReset() {
        TMPEGPlayer player;
        auto& fake = LoadFake(player, "without_ResetPlayerMode");
        player.Play();
        *fake.EndOfStream = 1;
        QCOMPARE(ErrorOf([&] { player.PlayFinished(); }), "MPEG library not initialized");
    }

    void autoPlay_data() {
        QTest::addColumn<bool>("autoPlay");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("calls");
        const auto row = [](const char* name, bool autoPlay, const QString& failing, const QString& message,
                            const QStringList& calls) {
            QTest::newRow(name) << autoPlay << failing << message << calls;
        };
        row("off: no call", false, "", "", {});
        row("on: opens and plays", true, "", "",
            {"Open(a.mp3)", "SetPriority(1)", "SetOutputDevice(0,)", "Play(0,0)"});
        row("on, Open fails: no Play", true, "Open", "Incorrect mode", {"Open(a.mp3)"});
    }
    void autoPlay() {
        QFETCH(bool, autoPlay);
        QFETCH(QString, failing);
        QFETCH(QString, message);
        QFETCH(QStringList, calls);
        TMPEGPlayer player;
        auto& fake = LoadFake(player, "complete");
        MakeFail(fake, failing);
        player.SetAutoPlay(autoPlay);
        QCOMPARE(ErrorOf([&] { player.SetStreamName("a.mp3"); }), message);
        QCOMPARE(player.StreamName(), "a.mp3");
        QCOMPARE(Calls(fake), calls);
    }

    // Once the flag's address went to the library, a stream may still set it after the player is
    // gone; the byte must still be there to take the write.
    void flagOutlivesPlayer() {
        FakeMpegdll* fake;
        {
            TMPEGPlayer player;
            fake = &LoadFake(player, "complete");
            player.Play();
        }
        QVERIFY(fake->EndOfStream);
        // Were the byte freed, the allocator would hand it out again at once.
        std::vector<std::unique_ptr<uint8_t>> others;
        for (int i = 0; i < 16; ++i)
            others.push_back(std::make_unique<uint8_t>(0));
        *fake->EndOfStream = 1;
        for (const auto& other : others)
            QCOMPARE(*other, 0);
    }
};

QTEST_GUILESS_MAIN(TestMPEGPlayer)
#include "tst_MPEGPlayer.moc"
