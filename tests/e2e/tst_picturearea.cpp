// What the picture area shows while the user jumps and holds step keys, read back from the screen
// every few milliseconds: never a black frame for a picture whose file can be read; the photo
// itself, never its camera's stale thumbnail; the side menu without an error box; the keypad's
// digits with and without NumLock; closing while pictures are decoded.
#include "../PictureHelpers.h"
#include "E2E.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <functional>

namespace {

const QColor Panel(188, 188, 226);
// Large enough that a decode takes a visible moment.
const QSize Large(3000, 2000);

QColor colourOf(int i) {
    return QColor::fromHsv(i * 36 % 360, 255, 240);
}
// The camera's thumbnail of picture i: darker, as a photo edited since it was taken.
QColor staleOf(int i) {
    return QColor::fromHsv(i * 36 % 360, 255, 110);
}

bool writePicture(const E2EProgram& p, const QString& name, QSize size, const QColor& colour,
                  QSize thumb = {}) {
    QDir(p.Folder()).mkpath(QFileInfo(name).path());
    QByteArray bytes = testpics::jpeg(testpics::solid(size.width(), size.height(), colour));
    if (thumb.isValid())
        bytes = testpics::withExifThumbnail(
            bytes, testpics::jpeg(testpics::solid(thumb.width(), thumb.height(), staleOf(0))));
    p.WriteFile(name, bytes);
    return !bytes.isEmpty();
}

// `count` large solid pictures, each with its camera's thumbnail of its own darker colour when asked.
QStringList pictures(E2EProgram& p, int count, bool camera, const QByteArray& ini = "StartingSpeed=0\n") {
    QDir(p.Folder()).mkpath("pics");
    for (int i = 0; i < count; ++i) {
        QByteArray bytes = testpics::jpeg(testpics::solid(Large.width(), Large.height(), colourOf(i)));
        if (camera)
            bytes = testpics::withExifThumbnail(bytes, testpics::jpeg(testpics::solid(160, 107, staleOf(i))));
        p.WriteFile(QString("pics/%1.jpg").arg(i, 2, 10, QChar('0')), bytes);
    }
    p.WriteFile("Sorvel.ini", "[Browsing]\n" + ini);
    return {"pics"};
}

// Points of the picture area clear of the status strips and the side menu.
const QPoint Samples[] = {{120, 150}, {240, 240}, {360, 330}, {120, 330}, {360, 150}};

bool black(const QImage& frame) {
    for (QPoint p : Samples) {
        const QColor c = frame.pixelColor(p);
        if (c.red() + c.green() + c.blue() > 40) return false;
    }
    return true;
}

// Polls the window every 3 ms until `done` holds for a frame (or ten seconds pass); returns how
// many black frames it saw, -1 if `done` never held.
int blackFramesUntil(ScreenReader& screen, const QRect& window,
                     const std::function<bool(const QImage&)>& done) {
    int blacks = 0;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QImage frame = screen.Grab(window);
        if (frame.isNull()) return -1;
        if (black(frame)) ++blacks;
        if (done(frame)) return blacks;
        QThread::msleep(3);
    }
    return -1;
}

bool shows(const QImage& frame, const QColor& colour) {
    return near(frame.pixelColor(240, 240), colour, 30);
}

} // namespace

class E2EPictureArea : public QObject {
    Q_OBJECT
private slots:
    // Jumps in the strip, a click on a far thumbnail, the chords to the first and last picture, and
    // a held step key: the screen, polled every 3 ms, never shows the picture area black.
    void neverBlack_data() {
        QTest::addColumn<bool>("camera");
        QTest::newRow("camera thumbnails") << true;
        QTest::newRow("no camera thumbnails") << false;
    }
    void neverBlack() {
        QFETCH(bool, camera);
        const int count = 10;
        E2EProgram program;
        // The show begins once every picture is in the strip: End and the chord go to the last one.
        QVERIFY(program.Start(pictures(program, count, camera, "StartingSpeed=0\nPreloaded=20\n")));
        ScreenReader screen;
        const QRect window = program.Geometry();
        QTRY_VERIFY_WITH_TIMEOUT(shows(screen.Grab(window), colourOf(0)), 10000);
        program.Type("BackSpace");
        QTRY_VERIFY_WITH_TIMEOUT(screen.Grab(window).pixelColor(505, 240) == Panel, 10000);

        // Each jump: what prepares it, then the last input, sent while the screen is polled.
        const QPoint middle = QPoint(100, 100) + window.topLeft();
        auto pointAt = [&](QPoint p) {
            xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
        };
        auto focus = [&] { xdotool({"windowfocus", "--sync", program.WindowId()}); };
        auto chord = [&] {
            pointAt(middle);
            xdotool({"mousedown", "2"});
        };
        const struct {
            const char* What;
            std::function<void()> Prepare;
            QStringList Last;
            int To;
        } jumps[] = {
            {"a click on the fourth thumbnail",
             [&] { pointAt(window.topLeft() + QPoint(580, 350)); },
             {"click", "1"},
             3},
            {"End", focus, {"key", "End"}, count - 1},
            {"Home", focus, {"key", "Home"}, 0},
            {"Page Down", focus, {"key", "Next"}, -1},
            {"the chord to the last", chord, {"click", "3"}, count - 1},
            {"the chord to the first", chord, {"click", "1"}, 0},
        };
        for (const auto& jump : jumps) {
            const QImage before = screen.Grab(window);
            jump.Prepare();
            QProcess input;
            input.start("xdotool", jump.Last);
            bool first = true;
            const int blacks = blackFramesUntil(screen, window, [&](const QImage& f) {
                if (first && f != before && qEnvironmentVariableIsSet("SORVEL_SHOTS")) {
                    first = false; // what the jump shows first: a preview, or the old picture still
                    f.save(qEnvironmentVariable("SORVEL_SHOTS") +
                           QString("/e2e-jump-%1-%2.png").arg(jump.What).arg(camera ? "camera" : "plain"));
                }
                if (jump.To >= 0) return shows(f, colourOf(jump.To));
                for (int i = 1; i < count; ++i)
                    if (shows(f, colourOf(i)) && !shows(before, colourOf(i))) return true;
                return false;
            });
            input.waitForFinished();
            xdotool({"mouseup", "2"});
            QVERIFY2(blacks == 0, qPrintable(QString("%1: %2 black frames").arg(jump.What).arg(blacks)));
        }

        // → held down from the first picture, repeated by the X server, then let go.
        program.Type("Home");
        QTRY_VERIFY_WITH_TIMEOUT(shows(screen.Grab(window), colourOf(0)), 10000);
        program.KeyDown("Right");
        QElapsedTimer held;
        held.start();
        int blacks = blackFramesUntil(screen, window, [&](const QImage&) { return held.elapsed() > 900; });
        program.KeyUp("Right");
        QVERIFY2(blacks == 0, qPrintable(QString("held key: %1 black frames").arg(blacks)));
        int stop = -1;
        blacks = blackFramesUntil(screen, window, [&](const QImage& f) {
            for (int i = 1; i < count; ++i)
                if (shows(f, colourOf(i))) stop = i;
            return stop > 0;
        });
        QVERIFY2(blacks == 0, qPrintable(QString("after the held key: %1 black frames").arg(blacks)));
        QVERIFY(!program.ErrorBoxShown());
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            screen.Grab(window).save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-after-held-key.png");
    }

    // A photo edited after it was taken: its camera thumbnail has its proportions and enough pixels
    // for the window, but the window shows the photo, fitted, full screen and zoomed.
    void thePhotoNotItsThumbnail() {
        E2EProgram program;
        QVERIFY(writePicture(program, "photo.jpg", QSize(1200, 800), colourOf(0), QSize(640, 427)));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"photo.jpg"}));
        ScreenReader screen;
        auto middle = [&] {
            const QRect g = program.Geometry();
            return screen.Grab(g).pixelColor(g.width() / 2, g.height() / 2);
        };
        QTRY_VERIFY_WITH_TIMEOUT(near(middle(), colourOf(0), 30), 10000);
        program.Type("m"); // full screen
        QTRY_VERIFY_WITH_TIMEOUT(program.WaitForMainWindow() && program.Geometry().width() == 1280, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(near(middle(), colourOf(0), 30), 10000);
        program.Type("y"); // zoom x2
        QTRY_VERIFY_WITH_TIMEOUT(near(middle(), colourOf(0), 30), 10000);
        program.Type("Escape");
        program.Type("m");
        QTRY_VERIFY_WITH_TIMEOUT(program.WaitForMainWindow() && program.Geometry().width() == 640, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(near(middle(), colourOf(0), 30), 10000);
        QVERIFY(!near(middle(), staleOf(0), 30));
    }

    // The side menu on the preparation screen (AlwaysList=1) and while browsing, opened and closed
    // by Backspace and by a right click: no error box.
    void menuWithoutAnErrorBox() {
        E2EProgram program;
        QVERIFY(program.Start(pictures(program, 3, false, "StartingSpeed=0\nAlwaysList=1\n")));
        ScreenReader screen;
        const QRect window = program.Geometry();
        QTRY_VERIFY_WITH_TIMEOUT(screen.Grab(window).pixelColor(436, 412) == Panel, 10000); // start button
        // The thumbnail strip, at a place that nothing else on either screen has the panel colour.
        auto menuOpen = [&] { return screen.Grab(window).pixelColor(600, 450) == Panel; };
        auto noBox = [&] {
            for (QDeadlineTimer t(1000); !t.hasExpired(); QTest::qWait(100))
                if (program.ErrorBoxShown()) return false;
            return true;
        };
        for (int round = 0; round < 2; ++round) {
            program.Type("BackSpace");
            QTRY_VERIFY_WITH_TIMEOUT(menuOpen(), 10000);
            QVERIFY(noBox());
            program.Click(300, 60, 3); // right click on the picture area
            QTRY_VERIFY_WITH_TIMEOUT(!menuOpen(), 10000);
            program.Click(300, 60, 3);
            QTRY_VERIFY_WITH_TIMEOUT(menuOpen(), 10000);
            QVERIFY(noBox());
            program.Type("BackSpace");
            QTRY_VERIFY_WITH_TIMEOUT(!menuOpen(), 10000);
            if (round == 0) { // then while browsing
                program.Click(436, 412);
                QTRY_VERIFY_WITH_TIMEOUT(shows(screen.Grab(window), colourOf(0)), 10000);
            }
        }
        QVERIFY(shows(screen.Grab(window), colourOf(0)));
        QVERIFY(noBox());
    }

    // With NumLock off the keypad's 6, 4, 2 and 8 are the arrows: they step, and pan in zoom
    // mode; with NumLock on its digits do nothing; its + and - zoom either way.
    void keypadWithAndWithoutNumLock() {
        E2EProgram program;
        QDir(program.Folder()).mkpath("pics");
        program.WriteFile("pics/0.jpg", testpics::jpeg(testpics::halves(320, 240, Qt::yellow, Qt::blue)));
        QVERIFY(writePicture(program, "pics/1.jpg", QSize(320, 240), Qt::red));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"pics"}));
        ScreenReader screen;
        const QRect window = program.Geometry();
        auto at = [&](int x) { return screen.Grab(window).pixelColor(x, 300); };
        QTRY_VERIFY_WITH_TIMEOUT(near(at(100), Qt::yellow), 10000);

        // NumLock is off on a fresh X server: keypad 6 and 2 step forward, 4 and 8 back.
        for (const char* k : {"KP_Right", "KP_Left", "KP_Down", "KP_Up"}) {
            program.Type(k);
            const bool forward = QByteArray(k) == "KP_Right" || QByteArray(k) == "KP_Down";
            QTRY_VERIFY2_WITH_TIMEOUT(near(at(100), forward ? Qt::red : Qt::yellow), k, 10000);
        }
        program.Type("KP_Add"); // x2: the halves meet in the middle
        QTRY_VERIFY_WITH_TIMEOUT(near(at(300), Qt::yellow) && near(at(340), Qt::blue), 10000);
        program.Type("KP_Right"); // pans: the boundary moves 100 pixels left, to 220
        QTRY_VERIFY_WITH_TIMEOUT(near(at(200), Qt::yellow) && near(at(240), Qt::blue), 10000);

        // xdotool turns NumLock on to type the keypad's digits, and leaves it on.
        program.Type("KP_6");
        program.Type("KP_Left"); // keypad 4 with NumLock on
        program.Type("KP_Add");  // x4 from the place the digits left alone: the boundary at 120
        QTRY_VERIFY_WITH_TIMEOUT(near(at(100), Qt::yellow) && near(at(140), Qt::blue), 10000);
        program.Type("KP_Subtract"); // back to x2, boundary at 220
        QTRY_VERIFY_WITH_TIMEOUT(near(at(200), Qt::yellow) && near(at(240), Qt::blue), 10000);
        program.Type("Num_Lock"); // off again
        QVERIFY(!program.ErrorBoxShown());
    }

    // Closed while pictures are decoded: the program ends cleanly, nothing of the window touched by
    // the decodes still running (the sanitized build would report it).
    void closingWhileDecoding() {
        E2EProgram program;
        QVERIFY(program.Start(pictures(program, 6, false)));
        ScreenReader screen;
        const QRect window = program.Geometry();
        QTRY_VERIFY_WITH_TIMEOUT(shows(screen.Grab(window), colourOf(0)), 10000);
        program.MouseDown(100, 100, 2); // the chord to the last picture: decodes begin
        program.Click(100, 100, 3);
        program.MouseUp(2);
        program.Key("Escape");
        QVERIFY(program.WaitForExit(10000));
        QCOMPARE(program.ExitCode(), 0);
    }
};

QTEST_MAIN(E2EPictureArea)
#include "tst_picturearea.moc"
