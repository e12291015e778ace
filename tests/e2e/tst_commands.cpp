// The real program driven by the mouse and keys: the menu, pause, zoom with the wheel, Esc twice.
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
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth("browsing (speed 3)"), 5000);

        program.Click(300, 240, 3); // right: the side menu with the thumbnail strip
        QTRY_VERIFY_WITH_TIMEOUT(program.Shot().pixelColor(505, 240) == Panel, 5000);
        const QImage menu = program.Shot();
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            menu.save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-menu.png");
        QVERIFY(near(menu.pixelColor(580, 40), Qt::red)); // the first thumbnail
        program.Click(300, 240, 3);
        QTRY_VERIFY_WITH_TIMEOUT(program.Shot().pixelColor(505, 240) != Panel, 5000);

        program.Click(300, 240, 1); // left: pause
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth("manual browsing"), 5000);
        program.Click(300, 240, 2); // middle: zoom
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth(QString::fromUtf8("zoom \u00D72")), 5000);
        program.KeyDown("ctrl");
        program.Click(300, 240, 4); // the wheel away from the user, Ctrl held: zoom in
        program.KeyUp("ctrl");
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth(QString::fromUtf8("zoom \u00D74")), 5000);
        program.Key("Escape"); // leaves zoom mode
        QTRY_COMPARE_WITH_TIMEOUT(stripA(), textWidth("manual browsing"), 5000);
        QVERIFY(program.Running());
        program.Key("Escape"); // closes
        QVERIFY(program.WaitForExit());
        QCOMPARE(program.ExitCode(), 0);
    }
};

QTEST_MAIN(E2ECommands)
#include "tst_commands.moc"
