// The real program as a slide show: solid-colour pictures in order, a second each, then the end.
#include "E2E.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

namespace {

// The colour at a point away from the strips and from an error box in the middle of the screen.
QString colourAt(const QImage& shot) {
    const QColor c = shot.pixelColor(60, 420);
    if (near(c, Qt::red)) return "red";
    if (near(c, Qt::green)) return "green";
    if (near(c, Qt::blue)) return "blue";
    if (near(c, Qt::black, 10)) return "black";
    return c.name();
}

} // namespace

class E2ESlideShow : public QObject {
    Q_OBJECT
private slots:
    void coloursInOrderThenTheEnd() {
        E2EProgram program;
        QVERIFY(program.WritePicture("pics/a.jpg", Qt::red));
        QVERIFY(program.WritePicture("pics/b.jpg", Qt::green));
        QVERIFY(program.WritePicture("pics/d.jpg", Qt::blue));
        program.WriteFile("pics/c.jpg", "not a picture at all"); // shown as an error, then the show goes on
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=1\n");
        QVERIFY(program.Start({"pics"}));

        QStringList seen;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 9000 && seen.value(seen.size() - 1) != "blue") {
            const QString c = colourAt(program.Shot());
            if (c != "black" && c != seen.value(seen.size() - 1)) seen << c;
            QTest::qWait(100);
        }
        QCOMPARE(seen, QStringList({"red", "green", "blue"}));

        // The error box for the file that is no picture came and went without stopping the show.
        const QString box = xdotool({"search", "--name", "^Sorvel$"});
        QVERIFY2(!box.isEmpty(), "no error box");

        // The last picture stays; strip B reports the end.
        QTest::qWait(1500);
        const QImage shot = program.Shot();
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            shot.save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-slideshow-end.png");
        QCOMPARE(colourAt(shot), QString("blue"));
        QCOMPARE(shot.pixelColor(10, 70), QColor(188, 188, 226));
        QVERIFY(program.Running());
    }
};

QTEST_MAIN(E2ESlideShow)
#include "tst_slideshow.moc"
