// The real program driven by the mouse and keys: the menu, pause, zoom with the wheel, Esc twice;
// the speeds, the chords and minimising; in zoom mode the arrows, Tab, a drag and the wheel with
// Shift.
#include "../PictureHelpers.h"
#include "E2E.h"

#include <QDir>
#include <QFontMetrics>
#include <QTest>

namespace {

const QColor Panel(188, 188, 226);

// Strip A's text panel starts at 23 and is as wide as its text + 15.
int stripAWidth(const QImage& shot) {
    int x = 23;
    while (x < shot.width() && shot.pixelColor(x, 17) == Panel)
        ++x;
    return x - 23;
}

int textWidth(const QString& text) {
    QFont f("Arial");
    f.setPixelSize(13);
    return QFontMetrics(f).horizontalAdvance(text) + 15;
}

// The shown picture's colour at a point of the window.
QColor at(const E2EProgram& p, int x, int y) {
    return p.Shot().pixelColor(x, y);
}

} // namespace

class E2ECommands : public QObject {
    Q_OBJECT
private slots:
    void mouseAndKeys() {
        E2EProgram program;
        for (int i = 0; i < 3; ++i)
            QVERIFY(program.WritePicture(QString("pics/%1.jpg").arg(i), i == 0 ? Qt::red : Qt::green));
        QVERIFY(program.Start({"pics"}));
        auto stripA = [&] { return stripAWidth(program.Shot()); };
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth("browsing (speed 3)"), 20000);

        program.Click(300, 240, 3); // right: the side menu with the thumbnail strip
        QTRY_VERIFY_WITH_TIMEOUT(program.Shot().pixelColor(505, 240) == Panel, 20000);
        const QImage menu = program.Shot();
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            menu.save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-menu.png");
        QVERIFY(near(menu.pixelColor(580, 40), Qt::red)); // the first thumbnail
        program.Click(300, 240, 3);
        QTRY_VERIFY_WITH_TIMEOUT(program.Shot().pixelColor(505, 240) != Panel, 20000);

        program.Click(300, 240, 1); // left: pause
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth("manual browsing"), 20000);
        program.Click(300, 240, 2); // middle: zoom
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth(QString::fromUtf8("zoom \u00D72")), 20000);
        program.KeyDown("ctrl");
        program.Click(300, 240, 4); // the wheel away from the user, Ctrl held: zoom in
        program.KeyUp("ctrl");
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth(QString::fromUtf8("zoom \u00D74")), 20000);
        program.Key("Escape"); // leaves zoom mode
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth("manual browsing"), 20000);
        QVERIFY(program.Running());
        program.Key("Escape"); // closes
        QVERIFY(program.WaitForExit());
        QCOMPARE(program.ExitCode(), 0);
    }

    // Every digit sets its speed and Space pauses and resumes, the chords step and jump, and N
    // minimises.
    void speedsChordsAndMinimise() {
        E2EProgram program;
        // Enough pictures that the quick speeds do not step to the end (which pauses) meanwhile.
        const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow};
        for (int i = 0; i < colours.size(); ++i)
            QVERIFY(program.WritePicture(QString("pics/%1.jpg").arg(i), colours[i]));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"pics"}));
        auto stripA = [&] { return stripAWidth(program.Shot()); };
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth("manual browsing"), 20000);

        for (const int digit : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
            program.Type(QString::number(digit));
            const QString text = QString("browsing (speed %1)").arg(digit == 0 ? 10 : digit);
            QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth(text), 20000);
        }
        program.Type("space");
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth("manual browsing"), 20000);
        program.Type("space");
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth("browsing (speed 10)"), 20000);
        program.Type("space");
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth("manual browsing"), 20000);

        auto chord = [&](int held, int clicked) {
            program.MouseDown(300, 240, held);
            program.Click(300, 240, clicked);
            program.MouseUp(held); // part of the chord: no click of its own
        };
        chord(2, 1); // middle held, left: the first picture
        QTRY_VERIFY_WITH_TIMEOUT(near(at(program, 240, 240), Qt::red), 20000);
        chord(1, 3); // left held, right: the next
        QTRY_VERIFY_WITH_TIMEOUT(near(at(program, 240, 240), Qt::green), 20000);
        chord(3, 1); // right held, left: the one before
        QTRY_VERIFY_WITH_TIMEOUT(near(at(program, 240, 240), Qt::red), 20000);
        chord(2, 3); // middle held, right: the last
        QTRY_VERIFY_WITH_TIMEOUT(near(at(program, 240, 240), Qt::yellow), 20000);
        // Neither the left button let go (a pause) nor the right one (the side menu) acted alone.
        QCOMPARE(stripA(), textWidth("manual browsing"));
        QVERIFY(at(program, 505, 240) != Panel);

        IconifyWatch watch;
        program.Type("n");
        QVERIFY(watch.Asked(program.WindowId()));
        QVERIFY(!program.ErrorBoxShown());
    }

    // In zoom mode (entered with Ctrl and the wheel) the arrows Up and Down, a drag and the wheel
    // with Shift pan, and Tab hides strip A. The picture's quadrants meet in the window's middle
    // at x2; each pan moves where they meet.
    void zoomPans() {
        E2EProgram program;
        QDir(program.Folder()).mkpath("pics");
        program.WriteFile("pics/q.jpg", testpics::jpeg(testpics::quadrants(320, 240)));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"pics"}));
        QTRY_VERIFY_WITH_TIMEOUT(near(at(program, 100, 400), Qt::green), 20000);
        // The quadrant left above and right below the point where they meet.
        auto meetAt = [&](int x, int y) {
            const QImage shot = program.Shot();
            return near(shot.pixelColor(x - 20, y - 20), Qt::red) &&
                   near(shot.pixelColor(x + 20, y + 20), Qt::yellow);
        };

        program.KeyDown("ctrl");
        program.Click(320, 240, 4); // the wheel away from the user
        program.KeyUp("ctrl");
        QTRY_COMPARE_WITH_TIMEOUT(stripAWidth(program.Shot()), textWidth(QString::fromUtf8("zoom \u00D72")),
                                  5000);
        QTRY_VERIFY_WITH_TIMEOUT(meetAt(320, 240), 20000);
        program.Type("Tab");
        QTRY_COMPARE_WITH_TIMEOUT(stripAWidth(program.Shot()), 0, 20000);

        program.Type("Up"); // more of the top: MoveDelta (100) pixels
        QTRY_VERIFY_WITH_TIMEOUT(meetAt(320, 340), 20000);
        program.Type("Down");
        QTRY_VERIFY_WITH_TIMEOUT(meetAt(320, 240), 20000);
        program.KeyDown("shift");
        program.Click(320, 240, 4); // more of the left: 120 pixels a notch
        program.KeyUp("shift");
        QTRY_VERIFY_WITH_TIMEOUT(meetAt(440, 240), 20000);
        program.KeyDown("shift");
        program.Click(320, 240, 5);
        program.KeyUp("shift");
        QTRY_VERIFY_WITH_TIMEOUT(meetAt(320, 240), 20000);

        program.MouseDown(320, 240, 1);
        program.MouseMove(250, 240); // 70 pixels to the left: one step, the picture follows
        program.MouseUp(1);
        QTRY_VERIFY_WITH_TIMEOUT(meetAt(220, 240), 20000);
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            program.Shot().save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-zoom-dragged.png");
        QVERIFY(!program.ErrorBoxShown());
    }
};

QTEST_MAIN(E2ECommands)
#include "tst_commands.moc"
