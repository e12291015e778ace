// Pictures on a disk that stops answering, as a network share does when its server goes away: the
// folder is seen through holdfs, whose listings and stat answer while its reads are held. The real
// program keeps painting and taking keys, closes at once, and shows the pictures once reads come
// back. Run in the sanitizer build as well, where a worker that goes on after the end would show.
#include "E2E.h"
#include "HeldMount.h"

#include <QDir>
#include <QTest>

namespace {

QColor colourOf(int i) {
    return QColor::fromHsv(i * 100 % 360, 255, 255);
}

// The picture whose colour the window shows, or -1.
int shownIndex(const E2EProgram& p, int count) {
    const QColor c = p.Shot().pixelColor(240, 240);
    for (int i = 0; i < count; ++i)
        if (near(c, colourOf(i))) return i;
    return -1;
}

const QColor Panel(188, 188, 226);

// The side menu covers the right of the window while it is open: a point of its column beside the
// source list while preparing, and beside its strip of cells while browsing.
const QPoint Preparing(600, 240), Browsing(505, 240);
bool menuOpen(const E2EProgram& p, QPoint at = Browsing) {
    return p.Shot().pixelColor(at) == Panel;
}

bool windowVisible(const E2EProgram& p) {
    return !xdotool({"search", "--onlyvisible", "--pid", QString::number(p.ProcessId())}).isEmpty();
}

// Waits for the program to end, then whether it ended by exiting with 0: no crash, no sanitizer's
// report.
bool endsCleanly(E2EProgram& p) {
    if (!QTest::qWaitFor([&] { return !p.Running(); }, 20000)) return false;
    return !p.Crashed() && p.ExitCode() == 0;
}

// Three pictures of 1200 x 800 in <program folder>/pics and the settings; the folder to mount.
QString pictures(E2EProgram& p, const QByteArray& settings) {
    for (int i = 0; i < 3; ++i)
        if (!p.WritePicture(QString("pics/%1.jpg").arg(i), colourOf(i), {1200, 800})) return {};
    p.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n" + settings);
    return p.Folder() + "/pics";
}

// The program browsing the three pictures through a mount, no picture file kept in memory: the
// first picture shown, then reads held and two steps taken, the second of which waits for bytes.
struct StepsOverHeldReads {
    E2EProgram Program;
    QString Folder = pictures(Program, "PictureMemory=0\n");
    HeldMount Mount{Folder}; // after the program: it goes first, and lets a stuck read return
    bool Start() {
        if (Folder.isEmpty() || !Mount.Up() || !Program.Start({Mount.Path()})) return false;
        if (!QTest::qWaitFor([&] { return shownIndex(Program, 3) == 0; }, 20000)) return false;
        if (!Mount.Hold()) return false;
        Program.Type("Right");
        Program.Type("Right"); // the last picture's bytes, let go, are read again
        return Mount.WaitForBlockedRead();
    }
};

} // namespace

class E2EStalledDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!HeldMount::Available()) QSKIP("built without libfuse3");
    }

    // The first pictures are read while reads hang: the window paints its preparation screen and
    // takes keys; Esc closes it at once, though a worker is still stuck in a read; once the read
    // comes back, the program ends cleanly.
    void firstLoadWhileReadsHang() {
        E2EProgram program;
        const QString folder = pictures(program, "");
        QVERIFY(!folder.isEmpty());
        HeldMount mount(folder); // after the program: it goes first, and lets the stuck read return
        QVERIFY2(mount.Up(), mount.Error());
        QVERIFY(mount.Hold());
        QVERIFY(program.Start({mount.Path()}));
        QVERIFY(mount.WaitForBlockedRead());

        QTRY_COMPARE_WITH_TIMEOUT(program.Shot().pixelColor(10, 70), Panel, 10000); // strip B, painted
        QVERIFY(!menuOpen(program, Preparing));
        program.Type("BackSpace");
        QTRY_VERIFY_WITH_TIMEOUT(menuOpen(program, Preparing), 10000);

        program.Type("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(!windowVisible(program), 10000);
        QVERIFY(mount.WaitingReads() > 0); // closed while the read still hangs

        QVERIFY(mount.Release());
        QVERIFY(endsCleanly(program));
    }

    // The last folder named comes back while the only picture is still being read (the load timer
    // took it meanwhile): browsing starts all the same, and the picture shows once its read returns.
    void startsWhileTheOnlyPictureIsRead() {
        E2EProgram program;
        QVERIFY(program.WritePicture("pics/0.jpg", colourOf(0), {1200, 800}));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(QDir(program.Folder()).mkpath("later"));
        HeldMount reads(program.Folder() + "/pics");
        HeldMount listings(program.Folder() + "/later", HeldMount::Also::Listings);
        QVERIFY2(reads.Up(), reads.Error());
        QVERIFY2(listings.Up(), listings.Error());
        QVERIFY(reads.Hold());
        QVERIFY(listings.Hold());
        QVERIFY(program.Start({reads.Path(), listings.Path()}));
        QVERIFY(reads.WaitForBlockedRead());
        QVERIFY(listings.WaitForBlockedRead());

        QVERIFY(listings.Release());
        // Nothing on screen tells that the listing has been taken in; it takes a few milliseconds.
        QTest::qWait(500);
        QVERIFY(reads.Release());
        QTRY_COMPARE_WITH_TIMEOUT(shownIndex(program, 1), 0, 20000);
        program.Type("Escape");
        QVERIFY(endsCleanly(program));
    }

    // Browsing with no picture files kept in memory, reads hang: steps, the menu and its closing
    // answer at once, the screen keeps a picture (never black), and the pictures come once reads do.
    void stepsWhileReadsHang() {
        StepsOverHeldReads steps;
        QVERIFY(steps.Start());
        E2EProgram& program = steps.Program;
        program.Type("BackSpace");
        QTRY_VERIFY_WITH_TIMEOUT(menuOpen(program), 10000);
        program.Type("BackSpace");
        QTRY_VERIFY_WITH_TIMEOUT(!menuOpen(program), 10000);
        QVERIFY(shownIndex(program, 3) >= 0);
        QVERIFY(steps.Mount.WaitingReads() > 0); // all of it while reads hang

        QVERIFY(steps.Mount.Release());
        QTRY_COMPARE_WITH_TIMEOUT(shownIndex(program, 3), 2, 20000);
        QVERIFY(!program.ErrorBoxShown());
        program.Type("Escape");
        QVERIFY(endsCleanly(program));
    }

    // Closed while decodes wait for their bytes; the reads come back well after the window has
    // gone (after the few seconds that the end may wait for decodes): nothing runs on into the
    // image readers of a process taking itself down.
    void closedWhileADecodeWaitsForItsBytes() {
        StepsOverHeldReads steps;
        QVERIFY(steps.Start());
        steps.Program.Type("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(!windowVisible(steps.Program), 10000);
        QTest::qWait(4000);
        QVERIFY(steps.Mount.Release());
        QVERIFY(endsCleanly(steps.Program));
    }
};

QTEST_MAIN(E2EStalledDisk)
#include "tst_stalleddisk.moc"
