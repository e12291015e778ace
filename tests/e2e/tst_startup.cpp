// The real program with no sources: the preparation screen, and Esc to leave.
#include "E2E.h"

#include <QTest>

class E2EStartup : public QObject {
    Q_OBJECT
private slots:
    void preparationScreenThenEsc() {
        E2EProgram program;
        QVERIFY(program.Start());
        QCOMPARE(program.Geometry().size(), QSize(640, 480));
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = program.Shot(), shot.pixelColor(300, 300) == QColor(188, 188, 226)),
                                 10000);
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            shot.save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-preparation.png");
        const QColor panel(188, 188, 226), black(Qt::black);
        QCOMPARE(shot.pixelColor(190, 130), panel); // the source list
        QCOMPARE(shot.pixelColor(10, 70), panel);   // strip B
        QCOMPARE(shot.pixelColor(162, 300), black); // between the bars
        QCOMPARE(shot.pixelColor(60, 300), black);
        QCOMPARE(shot.pixelColor(500, 440), black); // no start button without pictures

        program.Key("Escape");
        QVERIFY(program.WaitForExit());
        QCOMPARE(program.ExitCode(), 0);
    }
};

QTEST_MAIN(E2EStartup)
#include "tst_startup.moc"
