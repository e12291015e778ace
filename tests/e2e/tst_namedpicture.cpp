// What the screen says agrees with what it shows, read back from the screen every few milliseconds
// on a desktop with a window manager: while a step key is held the strips name the picture that the
// area shows, which goes by as previews; a camera thumbnail of other proportions is never shown; a
// picture whose pixels cannot be decoded says so and the one before stays with its texts; entering
// full screen shows the picture enlarged at once, never a black frame.
#include "../PictureHelpers.h"
#include "E2E.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <functional>
#include <set>

namespace {

const QColor Panel(188, 188, 226);

// Picture i of n: hues apart, told apart on screen.
QColor colourOf(int i, int n) {
    return QColor::fromHsv(i * 360 / n, 255, 240);
}

// The picture whose colour `c` is, or -1.
int indexOf(const QColor& c, int n) {
    for (int i = 0; i < n; ++i)
        if (near(c, colourOf(i, n), 18)) return i;
    return -1;
}

// File names that sort in order and grow by two letters each, so that the width of strip C tells
// which picture it names.
QString nameOf(int i) {
    return QString("%1-%2.jpg").arg(i, 2, 10, QChar('0')).arg(QString(2 * i, 'm'));
}

// The width of strip C's text panel, 0 while it is hidden: the run of its colour along its top row,
// which no letter reaches, from its right end beside the window's right edge.
int stripCWidth(const QImage& frame) {
    const int y = frame.height() - 40, right = frame.width() - 16;
    int x = right;
    while (x >= 0 && frame.pixelColor(x, y) == Panel)
        --x;
    return right - x;
}

bool black(const QImage& frame, const QRect& area) {
    for (int y = area.top() + 10; y < area.bottom() - 10; y += area.height() / 6)
        for (int x = area.left() + 10; x < area.right() - 10; x += area.width() / 6) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > 40) return false;
        }
    return true;
}

// Polls the window every 3 ms while `go` holds, `each` seeing every frame.
void poll(ScreenReader& screen, const QRect& window, const std::function<bool()>& go,
          const std::function<void(const QImage&)>& each) {
    while (go()) {
        const QImage frame = screen.Grab(window);
        if (!frame.isNull()) each(frame);
        QThread::msleep(3);
    }
}

// Closes the error box with OK, typed into it once it has the focus.
void closeBox(const QString& box) {
    xdotool({"windowfocus", "--sync", box, "key", "Return"});
}

} // namespace

class E2ENamedPicture : public QObject {
    Q_OBJECT
    WindowManager Desktop;

private slots:
    void initTestCase() { QVERIFY(Desktop.Up()); }

    // → held over 30 large pictures, the menu closed and file names on: every frame where strip C
    // names picture X shows X or its preview (a frame caught between the two paints of one change
    // is let pass when the next frame agrees); several of the pictures passed over are seen; where
    // the key stops, the picture and its name.
    void heldKeyNamesWhatItShows_data() {
        QTest::addColumn<bool>("camera");
        QTest::newRow("no camera thumbnails") << false;
        QTest::newRow("camera thumbnails") << true;
    }
    void heldKeyNamesWhatItShows() {
        QFETCH(bool, camera);
        const int n = 30;
        E2EProgram program;
        QVERIFY(QDir(program.Folder()).mkpath("pics"));
        for (int i = 0; i < n; ++i) {
            QByteArray bytes = testpics::jpeg(testpics::solid(3000, 2000, colourOf(i, n)));
            if (camera)
                bytes = testpics::withExifThumbnail(
                    bytes, testpics::jpeg(testpics::solid(160, 107, colourOf(i, n))));
            program.WriteFile("pics/" + nameOf(i), bytes);
        }
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\nPreloaded=40\n");
        QVERIFY(program.Start({"pics"}));
        ScreenReader screen;
        const QRect window = program.Geometry();
        QTRY_COMPARE_WITH_TIMEOUT(indexOf(screen.Grab(window).pixelColor(240, 240), n), 0, 20000);
        program.Type("i");
        int width0 = 0;
        QTRY_VERIFY_WITH_TIMEOUT((width0 = stripCWidth(screen.Grab(window))) > 0, 10000);

        struct Seen {
            int Picture, Width;
        };
        std::vector<Seen> frames;
        program.KeyDown("Right");
        QElapsedTimer held;
        held.start();
        poll(
            screen, window, [&] { return held.elapsed() < 1500; },
            [&](const QImage& f) {
                frames.push_back({indexOf(f.pixelColor(240, 240), n), stripCWidth(f)});
            });
        program.KeyUp("Right");
        // Until the picture where the key stopped is there and stays.
        QElapsedTimer quiet;
        quiet.start();
        Seen last{-2, -2};
        poll(
            screen, window, [&] { return quiet.elapsed() < 1500; },
            [&](const QImage& f) {
                const Seen s{indexOf(f.pixelColor(240, 240), n), stripCWidth(f)};
                if (s.Picture != last.Picture || s.Width != last.Width) quiet.restart();
                last = s;
                frames.push_back(s);
            });
        const int stop = last.Picture;
        QVERIFY2(stop >= 5, qPrintable(QString::number(stop)));
        // Strip C's width grows by the same two letters from one picture to the next.
        const double step = double(last.Width - width0) / stop;
        QVERIFY(step > 5);
        auto names = [&](const Seen& s) { return int(std::lround((s.Width - width0) / step)); };
        QCOMPARE(names(last), stop);

        std::set<int> shown;
        for (size_t i = 0; i < frames.size(); ++i) {
            const Seen& s = frames[i];
            if (s.Picture < 0) continue; // between two colours
            shown.insert(s.Picture);
            if (names(s) == s.Picture) continue;
            const bool next = i + 1 < frames.size() && names(frames[i + 1]) == frames[i + 1].Picture;
            QVERIFY2(next, qPrintable(QString("frame %1: picture %2 while strip C names %3")
                                          .arg(i)
                                          .arg(s.Picture)
                                          .arg(names(s))));
        }
        QVERIFY2(shown.size() >= 4, qPrintable(QString("%1 pictures seen").arg(shown.size())));
        QVERIFY(!program.ErrorBoxShown());
    }

    // 3:2 photos whose camera thumbnails are 4:3 with black bars and another colour (the photos
    // edited since): held →, no frame shows a thumbnail; the photos go by.
    void staleThumbnailNeverShown() {
        const int n = 40;
        const QColor old(255, 140, 0);
        E2EProgram program;
        QVERIFY(QDir(program.Folder()).mkpath("pics"));
        QImage thumbnail(160, 120, QImage::Format_RGB32);
        thumbnail.fill(Qt::black);
        for (int y = 7; y < 113; ++y)
            for (int x = 0; x < 160; ++x)
                thumbnail.setPixelColor(x, y, old);
        for (int i = 0; i < n; ++i)
            program.WriteFile("pics/" + nameOf(i), testpics::withExifThumbnail(
                                                       testpics::jpeg(testpics::solid(2400, 1600, Qt::blue)),
                                                       testpics::jpeg(thumbnail)));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\nPreloaded=50\n");
        QVERIFY(program.Start({"pics"}));
        ScreenReader screen;
        const QRect window = program.Geometry();
        QTRY_VERIFY_WITH_TIMEOUT(near(screen.Grab(window).pixelColor(240, 240), Qt::blue), 20000);
        int stale = 0, frames = 0;
        bool up = false;
        program.KeyDown("Right");
        QElapsedTimer held;
        held.start();
        poll(
            screen, window, [&] { return held.elapsed() < 2500; },
            [&](const QImage& f) {
                ++frames;
                if (!up && held.elapsed() > 1500) {
                    program.KeyUp("Right");
                    up = true;
                }
                for (QPoint p : {QPoint(240, 240), QPoint(100, 100), QPoint(400, 400)})
                    if (near(f.pixelColor(p), old, 50)) {
                        ++stale;
                        break;
                    }
            });
        QVERIFY2(stale == 0,
                 qPrintable(QString("%1 of %2 frames showed the camera's thumbnail").arg(stale).arg(frames)));
    }

    // a01 to a06, a02 without its quantisation tables: → from a01 gives the box, a01 stays with its
    // file name; → again goes on to a03; a02's cell in the strip is an empty cell with its caption,
    // and a click on it gives the box again while a03 stays.
    void brokenPictureSaysSo() {
        E2EProgram program;
        QVERIFY(QDir(program.Folder()).mkpath("pics"));
        for (int i = 0; i < 6; ++i) {
            QByteArray bytes = testpics::jpeg(testpics::solid(1200, 800, colourOf(i, 6)));
            if (i == 1) bytes = testpics::withoutQuantTables(bytes);
            program.WriteFile(QString("pics/a%1.jpg").arg(i + 1, 2, 10, QChar('0')), bytes);
        }
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"pics"}));
        ScreenReader screen;
        const QRect window = program.Geometry();
        // Left of the middle, where the error box does not come.
        auto picture = [&] { return indexOf(screen.Grab(window).pixelColor(40, 240), 6); };
        QTRY_COMPARE_WITH_TIMEOUT(picture(), 0, 20000);
        program.Type("i");
        int width = 0;
        QTRY_VERIFY_WITH_TIMEOUT((width = stripCWidth(screen.Grab(window))) > 0, 10000);

        program.Type("Right");
        QString box = program.WaitForWindow("Sorvel");
        QVERIFY(!box.isEmpty());
        QCOMPARE(picture(), 0);
        QCOMPARE(stripCWidth(screen.Grab(window)), width);
        closeBox(box);
        QTRY_VERIFY_WITH_TIMEOUT(!program.ErrorBoxShown(), 10000);
        program.Type("Right");
        QTRY_COMPARE_WITH_TIMEOUT(picture(), 2, 10000);
        QVERIFY(!program.ErrorBoxShown());

        program.Type("BackSpace"); // the menu and its strip: a02 is the second cell
        QTRY_VERIFY_WITH_TIMEOUT(screen.Grab(window).pixelColor(505, 240) == Panel, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(indexOf(screen.Grab(window).pixelColor(580, 40), 6), 0, 10000);
        QTest::qWait(1000); // its decode has failed by now
        const QImage strip = screen.Grab(window);
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            strip.save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-broken-cell.png");
        const QColor cell = strip.pixelColor(580, 140);
        QVERIFY2(cell.red() + cell.green() + cell.blue() > 40 && indexOf(cell, 6) < 0,
                 qPrintable(cell.name()));
        program.Click(580, 140);
        box = program.WaitForWindow("Sorvel");
        QVERIFY(!box.isEmpty());
        QCOMPARE(picture(), 2);
        closeBox(box);
        program.Type("Escape");
        QVERIFY(program.WaitForExit());
        QCOMPARE(program.ExitCode(), 0);
    }

    // M: the window becomes the whole screen, and M again brings it back; from the key to the sharp
    // picture, every frame of the screen shows the picture (the old one, or it resized), never a
    // black picture area.
    void fullScreenNeverBlack() {
        E2EProgram program;
        program.WriteFile("photo.jpg", testpics::jpeg(testpics::solid(3000, 2000, colourOf(1, 6))));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"photo.jpg"}));
        ScreenReader screen;
        const QRect window = program.Geometry();
        QTRY_COMPARE_WITH_TIMEOUT(indexOf(screen.Grab(window).pixelColor(240, 240), 6), 1, 20000);
        const QRect whole(0, 0, 1280, 1024), fitted(0, 85, 1280, 853);
        const QRect windowed(window.topLeft() + QPoint(0, 27), QSize(640, 426));
        for (const bool enter : {true, false}) {
            // Where the picture was, and where it will be.
            const QRect before = enter ? windowed : fitted, after = enter ? fitted : windowed;
            int blacks = 0, frames = 0;
            bool done = false;
            QDeadlineTimer deadline(10000);
            program.Type("m");
            poll(
                screen, whole, [&] { return !done && !deadline.hasExpired(); },
                [&](const QImage& f) {
                    ++frames;
                    if (black(f, before) && black(f, after)) {
                        ++blacks;
                        if (blacks == 1 && qEnvironmentVariableIsSet("SORVEL_SHOTS"))
                            f.save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-fullscreen-black.png");
                    }
                    done = indexOf(f.pixelColor(after.topLeft() + QPoint(10, 10)), 6) == 1 &&
                           indexOf(f.pixelColor(after.bottomRight() - QPoint(10, 10)), 6) == 1 &&
                           (enter || !near(f.pixelColor(fitted.topLeft() + QPoint(10, 10)), colourOf(1, 6)));
                });
            QVERIFY2(done, enter ? "full screen" : "windowed");
            QVERIFY2(blacks == 0, qPrintable(QString("%1: %2 black frames of %3")
                                                 .arg(enter ? "full screen" : "windowed")
                                                 .arg(blacks)
                                                 .arg(frames)));
        }
    }
};

QTEST_MAIN(E2ENamedPicture)
#include "tst_namedpicture.moc"
