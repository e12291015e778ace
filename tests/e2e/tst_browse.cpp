// Browsing large pictures as a user does, keys typed through the X server: a step back right after
// a step forward, the side menu opened while the strip's cells fill in, and a step key held down.
// The screen is read back for the colour of what the window shows.
#include "E2E.h"

#include <QTest>

namespace {

// Pictures large enough that a decode takes a visible moment; each is one colour.
const QSize Large(3000, 2000);

QColor colourOf(int i) {
    return QColor::fromHsv(i * 30 % 360, 255, 255);
}

QColor shown(const E2EProgram& p) {
    return p.Shot().pixelColor(240, 240);
}

// The picture whose colour the window shows, or -1.
int shownIndex(const E2EProgram& p, int count) {
    const QColor c = shown(p);
    for (int i = 0; i < count; ++i)
        if (near(c, colourOf(i))) return i;
    return -1;
}

QStringList pictures(E2EProgram& p, int count) {
    for (int i = 0; i < count; ++i)
        if (!p.WritePicture(QString("pics/%1.jpg").arg(i, 2, 10, QChar('0')), colourOf(i), Large)) return {};
    p.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
    return {"pics"};
}

// Whether a column of the strip shows the colour anywhere.
bool stripShows(const QImage& shot, const QColor& colour) {
    for (int y = 0; y < shot.height(); y += 2)
        if (near(shot.pixelColor(580, y), colour, 30)) return true;
    return false;
}

} // namespace

class E2EBrowse : public QObject {
    Q_OBJECT
private slots:
    // → then ← at once: each shows its picture, the previous one as well as the next.
    void stepsBothWays() {
        E2EProgram program;
        QVERIFY(program.Start(pictures(program, 5)));
        QTRY_COMPARE_WITH_TIMEOUT(shownIndex(program, 5), 0, 10000);
        for (int to : {1, 2, 1, 0, 1}) {
            program.Type(to > shownIndex(program, 5) ? "Right" : "Left");
            QTRY_COMPARE_WITH_TIMEOUT(shownIndex(program, 5), to, 10000);
        }
        QVERIFY(!program.ErrorBoxShown());
    }

    // The menu opens with its cells, which then fill in with their pictures; the window answers
    // keys meanwhile.
    void menuFillsIn() {
        E2EProgram program;
        QVERIFY(program.Start(pictures(program, 12)));
        QTRY_COMPARE_WITH_TIMEOUT(shownIndex(program, 12), 0, 10000);
        program.Type("BackSpace");
        QTRY_VERIFY_WITH_TIMEOUT(program.Shot().pixelColor(505, 240) == QColor(188, 188, 226), 10000);
        for (int i = 0; i < 3; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(stripShows(program.Shot(), colourOf(i)), 20000);
        program.Type("Right");
        QTRY_COMPARE_WITH_TIMEOUT(shownIndex(program, 12), 1, 10000);
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            program.Shot().save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-menu-cells.png");
        QVERIFY(!program.ErrorBoxShown());
    }

    // A held → passes pictures over and stops on one; ← then shows the one before it.
    void heldKey() {
        E2EProgram program;
        QVERIFY(program.Start(pictures(program, 12)));
        QTRY_COMPARE_WITH_TIMEOUT(shownIndex(program, 12), 0, 10000);
        xdotool({"windowfocus", "--sync", program.WindowId()});
        program.KeyDown("Right");
        QTest::qWait(900); // the server repeats the key
        program.KeyUp("Right");
        int stop = -1;
        QTRY_VERIFY_WITH_TIMEOUT((stop = shownIndex(program, 12)) >= 2, 10000);
        QTest::qWait(300);
        QCOMPARE(shownIndex(program, 12), stop); // it stays where the key stopped
        program.Type("Left");
        QTRY_COMPARE_WITH_TIMEOUT(shownIndex(program, 12), stop - 1, 10000);
        QVERIFY(!program.ErrorBoxShown());
    }
};

QTEST_MAIN(E2EBrowse)
#include "tst_browse.moc"
