// The window's music: the playlist, next song, stop and play, songs following one another, and
// what bad songs and a bad library leave behind. The fake library shows the calls in order; our
// real library plays the fixtures into a WAV file, so no sound card is needed.
#include "FakeMpegdll.h"
#include "PictureHelpers.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "Tunables.h"
#include "toolkit/Files.h"
#include "toolkit/Library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

enum class Library { None, Real, Fake, NotALibrary };

const std::string RealLibrary = SORVEL_BUILD_DIR "/mpegdll.dll";
const std::string FakeLibrary = SORVEL_FAKE_MPEGDLL "/complete/mpegdll.dll";

void copyFile(const std::string& from, const std::string& to) {
    QVERIFY2(QFile::copy(QString::fromStdString(from), QString::fromStdString(to)), to.c_str());
}

QByteArray fixture(const char* name) {
    QFile f(QString(SORVEL_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
    return f.readAll();
}

// A window whose program folder holds the library asked for, a picture "pic.jpg" (so that
// start-up begins browsing when it is given) and the files a test adds. The player writes a WAV
// file in that folder in place of the sound card; it is set up before start-up takes in music.
struct MusicWindow {
    ShownWindow W{nullptr};
    std::string Folder = W.FolderPath();

    explicit MusicWindow(Library library) {
        const std::string target = Folder + "mpegdll.dll";
        if (library == Library::Real) copyFile(RealLibrary, target);
        if (library == Library::Fake) copyFile(FakeLibrary, target); // a fresh copy: fresh state
        if (library == Library::NotALibrary) writeFile(target, "MZ this is not a library");
        writeFile(Folder + "pic.jpg", testpics::jpeg(testpics::solid(8, 8, Qt::red)));
        writeFile(Folder + "Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
    }
    ~MusicWindow() {
        // The library would go on playing into a file that is about to go.
        try {
            if (W.W && !W->Player->StreamName().empty()) W->Player->Close();
        } catch (const TMPEGError&) {
        }
    }
    void Show(std::vector<std::string> args) {
        W.W = std::make_unique<TMF>(std::move(args), Folder);
        W->Player->SetOutputDevice(1);
        W->Player->SetOutFilename(Folder + "out.wav");
        W->show();
    }
    TMF* operator->() const { return W.W.get(); }
    TMF* Window() const { return W.W.get(); }

    // The fake library that this window loaded (one state per copy of the file).
    FakeMpegdll& Fake() const {
        auto lib = toolkit::loadLibrary((Folder + "mpegdll.dll").c_str());
        auto state = toolkit::findFunction<FakeMpegdllStateFunc>(lib, "fakeMpegdll");
        if (!state) qFatal("no fake library in %s", Folder.c_str());
        return *state();
    }
    // The fake's calls that change what sounds, with file names in place of full paths; the log
    // is emptied.
    QStringList TakeCalls() const {
        QStringList calls;
        for (const std::string& c : Fake().Calls) {
            const QString call = QString::fromStdString(c);
            if (call.startsWith("SetPriority") || call.startsWith("SetOutputDevice")) continue;
            calls << (call.startsWith("Open(") ? "Open(" + QFileInfo(call.mid(5).chopped(1)).fileName() + ")"
                                               : call.section('(', 0, 0));
        }
        Fake().Calls.clear();
        return calls;
    }
    // Songs given by name, each a copy of a fixture.
    std::vector<std::string> Songs(const QStringList& names, const char* from = "tone-500ms.mp3") {
        std::vector<std::string> paths;
        for (const QString& n : names) {
            paths.push_back(Folder + n.toStdString());
            writeFile(paths.back(), fixture(from));
        }
        return paths;
    }
    // Songs made as by Songs, then the picture, all given on the command line.
    void ShowSongs(const QStringList& names) {
        std::vector<std::string> args = Songs(names);
        args.push_back("pic.jpg");
        Show(args);
    }
    std::string Song() const { return toolkit::extractFileName(W->Player->StreamName()); }
};

bool musicLabelsShown(TMF* w) {
    return !w->MNsound1->isHidden() && !w->MNnextsong->isHidden();
}

} // namespace

class TestMusic : public QObject {
    Q_OBJECT
private slots:
    // The first song plays as it comes in, on the preparation screen; start of browsing plays the
    // ring's cursor (still on it) from the start, and next-song moves round the ring.
    void playlist_data() {
        QTest::addColumn<QStringList>("songs");
        QTest::addColumn<QStringList>("following"); // songs of the next four next-song commands
        QTest::newRow("three") << QStringList{"a.mp3", "b.mp3", "c.mp3"}
                               << QStringList{"b.mp3", "c.mp3", "a.mp3", "b.mp3"};
        QTest::newRow("one") << QStringList{"a.mp3"} << QStringList{"a.mp3", "a.mp3", "a.mp3", "a.mp3"};
    }
    void playlist() {
        QFETCH(QStringList, songs);
        QFETCH(QStringList, following);
        ErrorRecorder box;
        MusicWindow w(Library::Fake);
        w.ShowSongs(songs);
        QCOMPARE(w.TakeCalls(), (QStringList{"init", "Open(a.mp3)", "Play", "Close", "Open(a.mp3)", "Play"}));
        QVERIFY(w->SourceList->isHidden()); // browsing began
        QVERIFY(musicLabelsShown(w.Window()));
        QVERIFY(w->PlayTimer->Enabled());
        for (const QString& song : following) {
            w->MNnextsong->Click();
            QCOMPARE(w.TakeCalls(), (QStringList{"Close", "Open(" + song + ")", "Play"}));
        }
        QVERIFY(box.Messages.empty());
    }

    // Music comes in only through the ring: none without the library; none given with it. Either
    // way the music labels go at start of browsing, and D and S do nothing.
    void noMusic_data() {
        QTest::addColumn<bool>("withLibrary");
        QTest::newRow("no library, a song given") << false;
        QTest::newRow("library, no song") << true;
    }
    void noMusic() {
        QFETCH(bool, withLibrary);
        ErrorRecorder box;
        MusicWindow w(withLibrary ? Library::Real : Library::None);
        std::vector<std::string> args = withLibrary ? std::vector<std::string>{} : w.Songs({"a.mp3"});
        args.push_back("pic.jpg");
        w.Show(args);
        QCOMPARE(bool(w->Ring), withLibrary);
        QVERIFY(w->Player->StreamName().empty());
        QCOMPARE(w->SourceList->Count(), 1); // the picture's line only
        QVERIFY(w->SourceList->isHidden());
        QVERIFY(w->MNsound1->isHidden() && w->MNsound2->isHidden() && w->MNnextsong->isHidden());
        QTest::keyClick(w.Window(), Qt::Key_D);
        QTest::keyClick(w.Window(), Qt::Key_S);
        QVERIFY(w->MNsound2->isHidden());
        QVERIFY(w->Player->StreamName().empty());
        QVERIFY(!w->PlayTimer->Enabled());
        QVERIFY(box.Messages.empty());
    }

    // Stop and play again; next song while stopped plays the next song and keeps the stopped
    // mark, and only playing songs are watched for their end.
    void stopAndPlay() {
        ErrorRecorder box;
        MusicWindow w(Library::Fake);
        w.ShowSongs({"a.mp3", "b.mp3"});
        w.TakeCalls();

        w->MNsound1->Click();
        QVERIFY(w->MNsound2->Visible());
        QCOMPARE(w.TakeCalls(), QStringList{"Stop"});
        QVERIFY(!w->PlayTimer->Enabled());
        w->MNsound2->Click();
        QVERIFY(w->MNsound2->isHidden());
        QCOMPARE(w.TakeCalls(), QStringList{"Play"});
        QVERIFY(w->PlayTimer->Enabled());

        w->MNsound1->Click();
        w.TakeCalls();
        w->MNnextsong->Click();
        QVERIFY(w->MNsound2->Visible());
        QCOMPARE(w.TakeCalls(), (QStringList{"Close", "Open(b.mp3)", "Play"}));
        QVERIFY(!w->PlayTimer->Enabled());
        w->MNsound2->Click();
        QVERIFY(w->MNsound2->isHidden());
        QCOMPARE(w.TakeCalls(), QStringList{"Play"});
        QVERIFY(w->PlayTimer->Enabled());
        QVERIFY(box.Messages.empty());
    }

    // Short songs: each starts by itself when the one before it ends, round the ring; a song
    // that cannot be played is passed over without a box.
    void songsFollow_data() {
        QTest::addColumn<QByteArray>("second"); // the song between a and b
        QTest::newRow("two songs") << QByteArray();
        QTest::newRow("through a bad song") << QByteArray("no MP3 at all");
        QTest::newRow("through a cut song") << fixture("tone-500ms.mp3").left(100);
    }
    void songsFollow() {
        QFETCH(QByteArray, second);
        ErrorRecorder box;
        MusicWindow w(Library::Real);
        std::vector<std::string> args = w.Songs({"a.mp3", "b.mp3"});
        if (!second.isNull()) {
            writeFile(w.Folder + "bad.mp3", second);
            args.insert(args.begin() + 1, w.Folder + "bad.mp3");
        }
        args.push_back("pic.jpg");
        w.Show(args);
        QCOMPARE(w.Song(), std::string("a.mp3"));
        QTRY_COMPARE_WITH_TIMEOUT(w.Song(), std::string("b.mp3"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(w.Song(), std::string("a.mp3"), 20000);
        QVERIFY(box.Messages.empty());
        QVERIFY(w->PlayTimer->Enabled());
    }

    // When a song ends and no song of the ring can be played any more, each is tried once, with no
    // box, and the music stays silent: nothing more is tried and nothing polls. The user's own
    // next-song command still reports its song.
    void noSongPlays_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("Open fails") << "Open"
                                    << QStringList{"ResetPlayerMode", "Close", "Open(b.mp3)", "Close",
                                                   "Open(c.mp3)",     "Close", "Open(a.mp3)", "Close"};
        QTest::newRow("Play fails") << "Play"
                                    << QStringList{"ResetPlayerMode", "Close",       "Open(b.mp3)", "Play",
                                                   "Close",           "Open(c.mp3)", "Play",        "Close",
                                                   "Open(a.mp3)",     "Play",        "Close"};
    }
    void noSongPlays() {
        QFETCH(QString, failing);
        QFETCH(QStringList, calls);
        ErrorRecorder box;
        MusicWindow w(Library::Fake);
        w.ShowSongs({"a.mp3", "b.mp3", "c.mp3"});
        w.TakeCalls();
        FakeMpegdll& fake = w.Fake();
        if (failing == "Open")
            fake.OpenResult = 0;
        else
            fake.PlayResult = 1;
        *fake.EndOfStream = 1;
        QStringList got;
        QTRY_VERIFY(!(got += w.TakeCalls()).isEmpty());
        QTest::qWait(5 * PlayTimerMs); // nothing more comes
        QCOMPARE(got + w.TakeCalls(), calls);
        QVERIFY(box.Messages.empty());
        QVERIFY(!w->PlayTimer->Enabled());

        w->MNnextsong->Click();
        QCOMPARE(box.Messages.size(), size_t(1));
    }

    // The end of a song reported by the library; a player that fails there reports it once and
    // stops watching, instead of raising at every tick.
    void endOfSong() {
        ErrorRecorder box;
        MusicWindow w(Library::Fake);
        w.ShowSongs({"a.mp3", "b.mp3"});
        w.TakeCalls();
        FakeMpegdll& fake = w.Fake();
        QVERIFY(fake.EndOfStream);

        *fake.EndOfStream = 1;
        QTRY_COMPARE(w.Song(), std::string("b.mp3"));
        QCOMPARE(w.TakeCalls(), (QStringList{"ResetPlayerMode", "Close", "Open(b.mp3)", "Play"}));

        fake.ResetPlayerModeResult = 0; // so the flag stays set
        *fake.EndOfStream = 1;
        QTRY_COMPARE(box.Messages.size(), size_t(1));
        QCOMPARE(box.Messages[0], std::string("MPEG library not initialized."));
        QVERIFY(!w->PlayTimer->Enabled());
        QCOMPARE(w.Song(), std::string("b.mp3"));
    }

    // Songs that the library refuses: reported once; every other source is still taken and
    // browsing starts as it would without music. D still tries the song again.
    void badSong_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("These are not the tones you are looking for.\n");
        QTest::newRow("picture") << testpics::jpeg(testpics::solid(16, 16, Qt::blue));
        QTest::newRow("garbage") << QByteArray(4096, '\x5a');
    }
    void badSong() {
        QFETCH(QByteArray, bytes);
        ErrorRecorder box;
        MusicWindow w(Library::Real);
        writeFile(w.Folder + "bad.mp3", bytes);
        writeFile(w.Folder + "more.jpg", testpics::jpeg(testpics::solid(8, 8, Qt::green)));
        w.Show({"pic.jpg", "bad.mp3", w.Folder + "more.jpg"});
        QCOMPARE(box.Messages, std::vector<std::string>{"Incorrect mode."});
        QCOMPARE(w->SourceList->Count(), 2);
        QVERIFY(w->SourceList->isHidden());
        QCOMPARE(w->List->Count(), 2);
        QCOMPARE(w->List->ItemIndex(), 0);
        QVERIFY(musicLabelsShown(w.Window()));
        QVERIFY(!w->PlayTimer->Enabled());

        QTest::keyClick(w.Window(), Qt::Key_D);
        QCOMPARE(box.Messages, (std::vector<std::string>{"Incorrect mode.", "Incorrect mode."}));
    }

    // Where Play fails (a library without a sound output to give), start-up still takes every
    // source after the song and starts browsing; the failure is reported once.
    void failedPlayAtStartUp() {
        ErrorRecorder box;
        MusicWindow w(Library::Fake);
        w.Fake().PlayResult = 1;
        std::vector<std::string> args = w.Songs({"a.mp3"});
        args.push_back("pic.jpg");
        w.Show(args);
        QCOMPARE(box.Messages, std::vector<std::string>{"MPEG library not initialized."});
        QCOMPARE(w->SourceList->Count(), 1);
        QVERIFY(w->SourceList->isHidden());
        QCOMPARE(w->List->ItemIndex(), 0);
        QVERIFY(!w->PlayTimer->Enabled());
    }

    // A song that is gone when its turn comes: reported, and the next one plays.
    void songGone() {
        ErrorRecorder box;
        MusicWindow w(Library::Real);
        std::vector<std::string> songs = w.Songs({"a.mp3", "b.mp3", "c.mp3"}, "tone-1500ms.mp3");
        w.Show({songs[0], songs[1], songs[2], "pic.jpg"});
        QVERIFY(box.Messages.empty());
        QVERIFY(QFile::remove(QString::fromStdString(songs[1])));

        w->MNnextsong->Click();
        QCOMPARE(box.Messages, std::vector<std::string>{"Incorrect mode."});
        QCOMPARE(w.Song(), std::string("b.mp3"));
        QVERIFY(!w->PlayTimer->Enabled());
        w->MNnextsong->Click();
        QCOMPARE(w.Song(), std::string("c.mp3"));
        QVERIFY(w->PlayTimer->Enabled());
        QCOMPARE(box.Messages.size(), size_t(1));
    }

    // A song named relative to the program's folder keeps meaning that file after an INI file
    // moved the current folder to its own.
    void relativeSongAfterIniFile() {
        ErrorRecorder box;
        MusicWindow w(Library::Real);
        w.Songs({"song.mp3"});
        QVERIFY(QDir().mkpath(QString::fromStdString(w.Folder + "sub")));
        writeFile(w.Folder + "sub/list.ini", "[Texts]\n");
        w.Show({"pic.jpg", "song.mp3", "sub/list.ini"});
        QVERIFY(box.Messages.empty()); // start of browsing opened the song again
        QVERIFY(w->SourceList->isHidden());
        QCOMPARE(w.Song(), std::string("song.mp3"));
        QVERIFY(w->PlayTimer->Enabled());
    }

    // A file in the library's place that is not one: reported at start-up, which stops there; the
    // window takes sources and browses, the player's errors are reported, and nothing polls a
    // player that has no library.
    void notALibrary() {
        ErrorRecorder box;
        MusicWindow w(Library::NotALibrary);
        std::vector<std::string> songs = w.Songs({"a.mp3"});
        w.Show({"pic.jpg"});
        QCOMPARE(box.Messages, std::vector<std::string>{"Can't load MPEG library."});
        QCOMPARE(w->SourceList->Count(), 0);

        toolkit::dispatch([&] { w->DropFiles({w.Folder + "pic.jpg", songs[0]}); });
        QCOMPARE(box.Messages.size(), size_t(2));
        QCOMPARE(box.Messages[1], std::string("MPEG library not loaded."));
        w->SLstart->Click(); // the same song again: it was reported as it came in
        QVERIFY(w->SourceList->isHidden());
        QCOMPARE(w->List->ItemIndex(), 0);
        QCOMPARE(box.Messages.size(), size_t(2));

        w->MNsound1->Click(); // stop
        w->MNsound2->Click(); // play
        QCOMPARE(box.Messages.size(), size_t(4));
        QVERIFY(!w->PlayTimer->Enabled());
    }

    // A song that fails in a drop is reported; the paths after it are still taken in.
    void badSongInADrop() {
        ErrorRecorder box;
        MusicWindow w(Library::Real);
        const std::string bad = w.Folder + "bad.mp3", later = w.Folder + "later.jpg";
        writeFile(bad, "no MP3 at all");
        writeFile(later, testpics::jpeg(testpics::solid(8, 8, Qt::blue)));
        w.Show({});
        QVERIFY(dropFiles(w->SourceList->viewport(), {w.Folder + "pic.jpg", bad, later}));
        QCOMPARE(box.Messages, std::vector<std::string>{"Incorrect mode."});
        QCOMPARE(w->SourceList->Count(), 2);
        QCOMPARE(w->Queue->Pop(), w.Folder + "pic.jpg");
        QCOMPARE(w->Queue->Pop(), later);
    }
};

QTEST_MAIN(TestMusic)
#include "tst_music.moc"
