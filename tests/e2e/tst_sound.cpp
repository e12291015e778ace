// Music through a real sound server: PulseAudio with a null output, started for the test in a
// folder of its own. A song given as a source becomes a playing stream of that server, the next
// song replaces it; once the server is gone, the music goes on in silence and start-up takes every
// source as on a machine that never had sound.
#include "E2E.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

class SoundServer {
public:
    ~SoundServer() { Stop(); }

    // Starts it and waits until it answers.
    bool Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "XDG_CONFIG_HOME"})
            env.insert(name, FDir.path());
        env.remove("DISPLAY"); // no X11 session bus to look for
        FServer.setProcessEnvironment(env);
        FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FServer.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--log-level=error", "-F", "/dev/null", "-L", "module-null-sink sink_name=sorvel_test",
                       "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + Socket()});
        if (!FServer.waitForStarted(10000)) return false;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && FServer.state() == QProcess::Running) {
            if (Pactl({"info"}).contains("Server String")) return true;
            QTest::qWait(100);
        }
        return false;
    }
    void Stop() {
        if (FServer.state() == QProcess::NotRunning) return;
        FServer.terminate();
        if (!FServer.waitForFinished(10000)) {
            FServer.kill();
            FServer.waitForFinished(5000);
        }
    }
    QString Socket() const { return FDir.path() + "/native"; }
    QString Address() const { return "unix:" + Socket(); }

    // The server's streams (sink inputs) of one process in the songs' format (mono), by index.
    // Before it opens a song's stream, the sound library opens and closes one in its default
    // format (stereo) to see that the output works; that stream is none of the song's.
    QStringList SongStreams(qint64 pid) const {
        QStringList streams;
        QString current;
        bool mono = false;
        for (const QString& line : Pactl({"list", "sink-inputs"}).split('\n')) {
            const QString l = line.trimmed();
            if (l.startsWith("Sink Input #")) {
                current = l.mid(12);
                mono = false;
            }
            // The stream's sample format line, e.g. "Sample ...: s16le 1ch 44100Hz".
            if (l.startsWith("Sample ")) mono = l.contains(" 1ch ");
            if (mono && l == QString("application.process.id = \"%1\"").arg(pid)) streams << current;
        }
        return streams;
    }

private:
    QString Pactl(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", Address());
        p.setProcessEnvironment(env);
        p.start("pactl", args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    QTemporaryDir FDir;
    QProcess FServer;
};

// A program with our decoder library beside it, two songs of 15 s and two pictures, at speed 0;
// its sound goes to `server`.
void prepare(E2EProgram& program, const QString& server) {
    QVERIFY(QFile::copy(SORVEL_BUILD_DIR "/mpegdll.dll", program.Folder() + "/mpegdll.dll"));
    QFile tone(SORVEL_FIXTURES "/tone-1500ms.mp3");
    QVERIFY(tone.open(QIODevice::ReadOnly));
    // Ten times the tone's frames, without its first frame: that one holds the encoder's tag,
    // which gives the length of one tone.
    const QByteArray frames = tone.readAll().mid(208);
    QVERIFY(frames.startsWith("\xFF\xFB"));
    for (const char* song : {"a.mp3", "b.mp3"})
        program.WriteFile(song, frames.repeated(10));
    QVERIFY(program.WritePicture("pics/0.jpg", Qt::red));
    QVERIFY(program.WritePicture("pics/1.jpg", Qt::green));
    program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", server);
    // No ALSA device either, whatever the machine has.
    program.WriteFile("asound.conf", "pcm.!default { type hw card 99 }\n");
    env.insert("ALSA_CONFIG_PATH", program.Folder() + "/asound.conf");
    program.SetEnvironment(env);
}

QColor shown(const E2EProgram& p) {
    return p.Shot().pixelColor(240, 240);
}

} // namespace

class E2ESound : public QObject {
    Q_OBJECT
private slots:
    void songsThroughASoundServer() {
        SoundServer server;
        QVERIFY(server.Start());
        E2EProgram program;
        prepare(program, server.Address());
        QVERIFY(program.Start({"a.mp3", "b.mp3", "pics"}));
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::red), 5000);
        const qint64 pid = program.ProcessId();
        // Each check lists the streams once: two lists may differ.
        QStringList streams;
        QVERIFY(QTest::qWaitFor([&] { return (streams = server.SongStreams(pid)).size() == 1; }, 10000));
        const QString first = streams.value(0);

        program.Type("d"); // the next song replaces the stream
        QVERIFY(QTest::qWaitFor(
            [&] { return (streams = server.SongStreams(pid)).size() == 1 && streams.value(0) != first; },
            10000));

        // The server goes away: the song plays on in silence, the next one too, with no error.
        server.Stop();
        program.Type("d");
        program.Type("Return");
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::green), 5000);
        QVERIFY(!program.ErrorBoxShown());
        QVERIFY(program.Running());

        // Start-up without a sound server takes every source and starts browsing.
        E2EProgram silent;
        prepare(silent, server.Address());
        QVERIFY(silent.Start({"a.mp3", "pics"}));
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(silent), Qt::red), 5000);
        QVERIFY(!silent.ErrorBoxShown());
        silent.Type("s"); // stop, and play again: in silence
        silent.Type("s");
        silent.Type("Return");
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(silent), Qt::green), 5000);
        QVERIFY(!silent.ErrorBoxShown());

        // Both end cleanly: their player threads and sound server clients are closed (a sanitizer
        // build fails the exit code otherwise).
        for (E2EProgram* p : {&silent, &program}) {
            p->Type("Escape");
            QVERIFY(p->WaitForExit());
            QCOMPARE(p->ExitCode(), 0);
        }
    }
};

QTEST_MAIN(E2ESound)
#include "tst_sound.moc"
