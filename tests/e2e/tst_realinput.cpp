// The real program as a user drives it: pointer clicks on the thumbnail strip, keys typed through
// the X server's keyboard on French, German and Russian layouts, and wheel buttons 4 to 7. Every
// input goes through the X server (XTEST); the screen is read back for what the window shows.
#include "E2E.h"

#include <QTest>

namespace {

const QColor Panel(188, 188, 226);

// The shown picture's colour, left of the side menu.
QColor shown(const E2EProgram& p, int x = 240) {
    return p.Shot().pixelColor(x, 240);
}

// The speed whose side-menu label holds the filled circle: the one with the most ink.
int shownSpeed(const QImage& shot) {
    int best = -1, most = -1;
    for (int speed = 0; speed <= 10; ++speed) {
        const int top = speed == 0 ? 250 : speed == 10 ? 450 : 250 + 20 * speed;
        int ink = 0;
        for (int y = top; y < top + 17; ++y)
            for (int x = 500; x < 515; ++x) {
                const QColor c = shot.pixelColor(x, y);
                ink += c.red() + c.green() + c.blue() < 300;
            }
        if (ink > most) most = ink, best = speed;
    }
    return best;
}

// A folder of solid pictures, given by colour; speed 0, so that only the user steps.
QStringList pictures(E2EProgram& p, const QList<QColor>& colours) {
    for (int i = 0; i < colours.size(); ++i)
        if (!p.WritePicture(QString("pics/%1.jpg").arg(i), colours[i])) return {};
    p.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
    return {"pics"};
}

} // namespace

class E2ERealInput : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { setLayout("us"); }

    // A click on a thumbnail shows that picture with no error box; a Ctrl+click on the selected
    // one and a click below the last keep it selected, so the next step goes on from there.
    void thumbnailClicks() {
        E2EProgram program;
        QVERIFY(program.Start(pictures(program, {Qt::red, Qt::green, Qt::blue})));
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::red), 20000);
        program.Type("BackSpace");
        QTRY_VERIFY_WITH_TIMEOUT(program.Shot().pixelColor(505, 240) == Panel, 20000);

        program.Click(580, 150); // the second thumbnail
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::green), 20000);
        QVERIFY(!program.ErrorBoxShown());
        program.KeyDown("ctrl");
        program.Click(580, 150);
        program.KeyUp("ctrl");
        program.Click(580, 420); // below the last row
        program.Type("Return");
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::blue), 20000);
        QVERIFY(!program.ErrorBoxShown());
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            program.Shot().save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-thumbnail-click.png");
    }

    // Keys are keys, whatever the layout types on them: AZERTY's digit row, German digits with
    // Shift, Russian letters; the keypad's * is no 8.
    void keyboardLayouts() {
        E2EProgram program;
        QVERIFY(program.Start(pictures(program, {Qt::red, Qt::green})));
        program.Type("BackSpace"); // the side menu shows the speed
        QTRY_VERIFY_WITH_TIMEOUT(program.Shot().pixelColor(505, 240) == Panel, 20000);

        QVERIFY(setLayout("fr"));
        program.Type("ampersand"); // the key marked 1
        QTRY_COMPARE_WITH_TIMEOUT(shownSpeed(program.Shot()), 1, 20000);
        program.Type("agrave"); // 0
        QTRY_COMPARE_WITH_TIMEOUT(shownSpeed(program.Shot()), 10, 20000);
        program.Type("eacute"); // 2
        QTRY_COMPARE_WITH_TIMEOUT(shownSpeed(program.Shot()), 2, 20000);

        QVERIFY(setLayout("de"));
        program.Type("shift+3"); // types a section sign
        QTRY_COMPARE_WITH_TIMEOUT(shownSpeed(program.Shot()), 3, 20000);
        program.Type("KP_Multiply");
        program.Type("i"); // file names on: once strip C shows, the * has been handled too
        QTRY_VERIFY_WITH_TIMEOUT(program.Shot().pixelColor(475, 447) == Panel, 20000);
        QCOMPARE(shownSpeed(program.Shot()), 3);

        QVERIFY(setLayout("ru"));
        // A change of window mode makes a new window: find it again.
        auto width = [&] { return program.WaitForMainWindow() ? program.Geometry().width() : 0; };
        program.Type("Cyrillic_softsign"); // the key marked M: full screen
        QTRY_COMPARE_WITH_TIMEOUT(width(), 1280, 20000);
        program.Type("Cyrillic_softsign");
        QTRY_COMPARE_WITH_TIMEOUT(width(), 640, 20000);
        QVERIFY(!program.ErrorBoxShown());
    }

    // Wheel buttons: 4 and 5 step, 6 and 7 (a tilt wheel) do not; in zoom mode 6 and 7 pan
    // sideways.
    void wheelButtons() {
        E2EProgram program;
        // The middle picture: yellow left half, blue right half.
        QImage halves(320, 240, QImage::Format_RGB32);
        halves.fill(Qt::blue);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 160; ++x)
                halves.setPixelColor(x, y, Qt::yellow);
        QStringList args = pictures(program, {Qt::red, Qt::white, Qt::green});
        QVERIFY(halves.save(program.Folder() + "/pics/1.jpg", "JPEG"));
        QVERIFY(program.Start(args));
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::red), 20000);

        program.Click(320, 240, 5); // towards the user: next
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program, 100), Qt::yellow), 20000);
        program.Click(320, 240, 6);
        program.Click(320, 240, 6);
        program.Click(320, 240, 5);
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::green), 20000);
        program.Click(320, 240, 7);
        program.Click(320, 240, 4); // away from the user: back
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program, 100), Qt::yellow), 20000);

        program.KeyDown("alt");
        program.Click(320, 240, 5); // Alt makes no difference
        program.KeyUp("alt");
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::green), 20000);
        program.Click(320, 240, 4);
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program, 100), Qt::yellow), 20000);

        program.Click(320, 240, 2); // zoom x2: the halves meet in the middle of the window
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program, 300), Qt::yellow) && near(shown(program, 340), Qt::blue),
                                 5000);
        program.Click(320, 240, 6); // to the left: the left half comes into view
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program, 400), Qt::yellow), 20000);
        program.Click(320, 240, 7);
        program.Click(320, 240, 7);
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program, 260), Qt::blue), 20000);
        QVERIFY(!program.ErrorBoxShown());
    }
};

QTEST_MAIN(E2ERealInput)
#include "tst_realinput.moc"
