// Zoom mode through the real program, read back from the screen: every way out of zoom mode, from
// x2, x4, x8 and x128, in the window and full screen, shows the whole fitted picture in the first
// frame after it (the picture is large enough that a zoomed view decodes only the part it shows); a
// zoomed picture panned to the bottom covers the window's last row.
#include "../PictureHelpers.h"
#include "E2E.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QThread>

namespace {

// Waits until the window's picture has stopped changing (a finer decode landed); the frame.
QImage steady(ScreenReader& screen, const QRect& window) {
    QImage last = screen.Grab(window);
    // Deadlines against a hang, not measures: ample for the sanitized build on a loaded machine.
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired();) {
        QTest::qWait(80);
        const QImage now = screen.Grab(window);
        if (now == last) return now;
        last = now;
    }
    return last;
}

// The first frame that differs from `before`, polled every 3 ms; null if none comes.
QImage firstChange(ScreenReader& screen, const QRect& window, const QImage& before) {
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired(); QThread::msleep(3)) {
        const QImage now = screen.Grab(window);
        if (now != before) return now;
    }
    return {};
}

// The four quadrants of the picture at the fitted rectangle's corners, clear of the strips.
QString missingQuadrants(const QImage& frame) {
    const QRect fit = QRect(QPoint(0, 0), QSize(4000, 3000).scaled(frame.size(), Qt::KeepAspectRatio));
    const QRect inner = fit.translated((frame.width() - fit.width()) / 2, (frame.height() - fit.height()) / 2)
                            .adjusted(60, 60, -60, -60);
    const struct {
        QPoint At;
        QColor Colour;
    } quadrants[] = {{inner.topLeft(), Qt::red},
                     {inner.topRight(), Qt::blue},
                     {inner.bottomLeft(), Qt::green},
                     {inner.bottomRight(), Qt::yellow}};
    QStringList missing;
    for (const auto& q : quadrants)
        if (!near(frame.pixelColor(q.At), q.Colour))
            missing << QString("%1,%2 is %3").arg(q.At.x()).arg(q.At.y()).arg(frame.pixelColor(q.At).name());
    return missing.join("; ");
}

void ctrlWheelTowards(const E2EProgram& p, const QRect& window) {
    p.KeyDown("ctrl");
    p.Click(window.width() / 2, window.height() / 2, 5);
    p.KeyUp("ctrl");
}

} // namespace

class E2EZoom : public QObject {
    Q_OBJECT
private slots:
    void leavingShowsTheWholePicture_data() {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("window") << false;
        QTest::newRow("full screen") << true;
    }
    void leavingShowsTheWholePicture() {
        QFETCH(bool, fullScreen);
        E2EProgram program;
        QDir(program.Folder()).mkpath("pics");
        program.WriteFile("pics/quadrants.jpg", testpics::jpeg(testpics::quadrants(4000, 3000)));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"pics"}));
        if (fullScreen) {
            program.Type("m");
            QTRY_VERIFY_WITH_TIMEOUT(program.WaitForMainWindow() && program.Geometry().width() == 1280,
                                     10000);
        }
        program.Type("q"); // strips A and B out of the way
        ScreenReader screen;
        const QRect window = program.Geometry();
        QTRY_COMPARE_WITH_TIMEOUT(missingQuadrants(steady(screen, window)), QString(), 10000);

        const QStringList ways = {"Escape",     "BackSpace",   "y",
                                  "z",          "right click", "middle click",
                                  "the handle", "keypad -",    "Ctrl+wheel towards"};
        for (int factor : {2, 4, 8, 128}) {
            for (const QString& way : ways) {
                program.Type("y");
                for (int f = 2; f < factor; f *= 2)
                    program.Type("KP_Add");
                // Steps down to x2 first where the way out is zooming out.
                for (int f = factor; f > 2 && (way == "keypad -" || way.startsWith("Ctrl")); f /= 2) {
                    steady(screen, window);
                    way == "keypad -" ? program.Type("KP_Subtract") : ctrlWheelTowards(program, window);
                }
                const QImage zoomed = steady(screen, window);
                if (way == "right click" || way == "middle click")
                    program.Click(window.width() / 2, window.height() / 2, way == "right click" ? 3 : 2);
                else if (way == "the handle")
                    program.Click(window.width() - 10, 20);
                else if (way == "keypad -")
                    program.Type("KP_Subtract");
                else if (way.startsWith("Ctrl"))
                    ctrlWheelTowards(program, window);
                else
                    program.Type(way);
                const QImage left = firstChange(screen, window, zoomed);
                QVERIFY2(!left.isNull(), qPrintable(way));
                const QString missing = missingQuadrants(left);
                if ((!missing.isEmpty() || way == "Escape") && qEnvironmentVariableIsSet("SORVEL_SHOTS"))
                    left.save(qEnvironmentVariable("SORVEL_SHOTS") +
                              QString("/e2e-left-zoom-x%1%2.png").arg(factor).arg(fullScreen ? "-full" : ""));
                QVERIFY2(missing.isEmpty(), qPrintable(QString("x%1, %2: %3").arg(factor).arg(way, missing)));
                steady(screen, window);
            }
        }
        QVERIFY(!program.ErrorBoxShown());
    }

    // Zoomed and panned down to the picture's bottom edge: the window's last row shows the picture.
    void lastRowCovered_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("factor");
        QTest::newRow("2400 x 1600, x4") << QSize(2400, 1600) << 4;
        QTest::newRow("2400 x 1600, x16") << QSize(2400, 1600) << 16;
        QTest::newRow("20000 x 800, x128") << QSize(20000, 800) << 128;
    }
    void lastRowCovered() {
        QFETCH(QSize, picture);
        QFETCH(int, factor);
        E2EProgram program;
        QVERIFY(program.WritePicture("pics/p.jpg", Qt::red, picture));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"pics"}));
        ScreenReader screen;
        const QRect window = program.Geometry();
        QTRY_VERIFY_WITH_TIMEOUT(near(screen.Grab(window).pixelColor(320, 240), Qt::red), 10000);
        program.Type("y");
        for (int f = 2; f < factor; f *= 2)
            program.Type("KP_Add");
        xdotool({"key", "--repeat", "30", "--delay", "15", "Down"});
        const QImage shot = steady(screen, window);
        for (int x : {20, 320, 600})
            QVERIFY2(near(shot.pixelColor(x, window.height() - 1), Qt::red),
                     qPrintable(shot.pixelColor(x, window.height() - 1).name()));
    }
};

QTEST_MAIN(E2EZoom)
#include "tst_zoom.moc"
