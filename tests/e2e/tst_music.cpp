// The real program with our library beside it, a song and a folder of pictures, on a machine
// with no sound output: the pictures are shown as on any machine.
#include "E2E.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// OK on the error box, typed into it once it has the focus: a key sent to the box's window alone
// may reach Qt again after the box is gone, and close the next box at once.
void closeBox(const QString& box) {
    xdotool({"windowfocus", "--sync", box, "key", "Return"});
}
} // namespace

class E2EMusic : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // No sound output wherever the test runs: no sound server to reach, no sound device named.
        QVERIFY(Config.isValid());
        QFile empty(Config.filePath("asound.conf"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        qputenv("PULSE_SERVER", QFile::encodeName(Config.filePath("no-server")));
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(empty.fileName()));
    }

    // A playable song: it plays in silence, and the show starts as with the speakers off.
    // A song that cannot be played: reported once, and the show still starts by itself.
    void songWithoutSoundOutput_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("reported");
        QTest::newRow("playable") << "tone-500ms.mp3" << false;
        QTest::newRow("not an MP3") << "orient6.jpg" << true;
    }
    void songWithoutSoundOutput() {
        QFETCH(QString, fixture);
        QFETCH(bool, reported);
        E2EProgram program;
        QFile library(QStringLiteral(SORVEL_BUILD_DIR "/mpegdll.dll"));
        QVERIFY(library.open(QIODevice::ReadOnly));
        program.WriteFile("mpegdll.dll", library.readAll());
        QFile song(QStringLiteral(SORVEL_FIXTURES "/") + fixture);
        QVERIFY(song.open(QIODevice::ReadOnly));
        program.WriteFile("song.mp3", song.readAll());
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(QDir(program.Folder()).mkpath("pics"));
        QImage red(640, 480, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(program.Folder() + "/pics/red.jpg"));

        QVERIFY(program.Launch({"song.mp3", "pics"}));
        if (reported) {
            const QString box = program.WaitForWindow("Sorvel");
            QVERIFY(!box.isEmpty());
            closeBox(box);
        }
        QVERIFY(program.WaitForMainWindow());
        // The window shows before start-up has run (the song opened, the first picture loaded and
        // decoded): the wait covers all of it.
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = program.Shot(), near(shot.pixelColor(320, 240), Qt::red)), 30000);
        QVERIFY(!program.ErrorBoxShown());
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            shot.save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-music.png");

        QVERIFY(program.Running());
        program.Key("Escape");
        QVERIFY(program.WaitForExit());
        QCOMPARE(program.ExitCode(), 0);
    }

private:
    QTemporaryDir Config;
};

QTEST_MAIN(E2EMusic)
#include "tst_music.moc"
