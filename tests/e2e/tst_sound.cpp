// Music through a real sound server: PulseAudio with a null output, started for the test in a
// folder of its own. A song given as a source becomes a playing stream of that server, the next
// song replaces it; once the server is gone, the music goes on in silence and start-up takes every
// source as on a machine that never had sound. Songs that follow one another by themselves are
// recorded from the output: no gap between them, none cut short, and a bad song passed over.
#include "E2E.h"
#include "SoundServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The server's streams (sink inputs) of one process in the songs' format (mono), by index.
// Before it opens a song's stream, the sound library opens and closes one in its default
// format (stereo) to see that the output works; that stream is none of the song's.
QStringList songStreams(const SoundServer& server, qint64 pid) {
    QStringList streams;
    QString current;
    bool mono = false;
    for (const QString& line : server.Pactl({"list", "sink-inputs"}).split('\n')) {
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
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::red), 20000);
        const qint64 pid = program.ProcessId();
        // Each check lists the streams once: two lists may differ.
        QStringList streams;
        QVERIFY(QTest::qWaitFor([&] { return (streams = songStreams(server, pid)).size() == 1; }, 10000));
        const QString first = streams.value(0);

        program.Type("d"); // the next song replaces the stream
        QVERIFY(QTest::qWaitFor(
            [&] { return (streams = songStreams(server, pid)).size() == 1 && streams.value(0) != first; },
            10000));

        // The server goes away: the song plays on in silence, the next one too, with no error.
        server.Stop();
        program.Type("d");
        program.Type("Return");
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::green), 20000);
        QVERIFY(!program.ErrorBoxShown());
        QVERIFY(program.Running());

        // Start-up without a sound server takes every source and starts browsing.
        E2EProgram silent;
        prepare(silent, server.Address());
        QVERIFY(silent.Start({"a.mp3", "pics"}));
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(silent), Qt::red), 20000);
        QVERIFY(!silent.ErrorBoxShown());
        silent.Type("s"); // stop, and play again: in silence
        silent.Type("s");
        silent.Type("Return");
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(silent), Qt::green), 20000);
        QVERIFY(!silent.ErrorBoxShown());

        // Both end cleanly: their player threads and sound server clients are closed (a sanitizer
        // build fails the exit code otherwise).
        for (E2EProgram* p : {&silent, &program}) {
            p->Type("Escape");
            QVERIFY(p->WaitForExit());
            QCOMPARE(p->ExitCode(), 0);
        }
    }

    // Songs that follow one another by themselves, heard from the null output: a loud song, one
    // that cannot be played and a quiet one, round the ring, with no box. Where one song follows
    // another the silence between them is measured on the server's clock, so a busy machine only
    // adds to it when the program falls behind by the whole of the sound server's buffer (seconds);
    // and each song enclosed by the other is heard for its whole length.
    void songsFollowWithoutAGap() {
        SoundServer server;
        QVERIFY(server.Start());
        E2EProgram program;
        QVERIFY(QFile::copy(SORVEL_BUILD_DIR "/mpegdll.dll", program.Folder() + "/mpegdll.dll"));
        constexpr int SongMs = 2000;
        QVERIFY(makeNoiseSong(program.Folder() + "/loud.mp3", SongMs / 1000.0, 0.6));
        QVERIFY(makeNoiseSong(program.Folder() + "/quiet.mp3", SongMs / 1000.0, 0.05));
        program.WriteFile("bad.mp3", "no MP3 at all");
        QVERIFY(program.WritePicture("pics/0.jpg", Qt::red));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        program.SetEnvironment(server.Environment());
        QVERIFY(program.Start({"loud.mp3", "bad.mp3", "quiet.mp3", "pics"}));
        // Start-up (the songs opened, the picture loaded and decoded) on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(program), Qt::red), 30000);

        // The show's start has played the loud song from its start: the recording holds the rest
        // of it, then the quiet song, the loud one and the quiet one again, and a song more, so
        // that the third change is well inside it however late the recorder got going.
        SoundRecorder recorder;
        QVERIFY(recorder.Start(server));
        QTest::qWait(4 * SongMs + 1500);
        const std::vector<SongChange> changes = songChanges(stretches(recorder.Stop()));
        QVERIFY(!program.ErrorBoxShown());
        QVERIFY(program.Running());

        QString seen;
        for (const SongChange& c : changes)
            seen += QString(" %1 ms: %2 -> %3 after %4 ms;")
                        .arg(c.AtMs)
                        .arg(c.From == Level::Loud ? "loud" : "quiet", c.To == Level::Loud ? "loud" : "quiet")
                        .arg(c.GapMs);
        qInfo("heard:%s", qPrintable(seen));
        QVERIFY2(changes.size() >= 3, qPrintable(seen));
        for (const SongChange& c : changes)
            QVERIFY2(c.GapMs <= 50, qPrintable(seen)); // none is the goal; 50 ms is what it allows
        for (size_t i = 1; i < changes.size(); ++i) {
            const int heard = changes[i].AtMs - changes[i].GapMs - changes[i - 1].AtMs;
            QVERIFY2(std::abs(heard - SongMs) <= 50, qPrintable(seen)); // a cut end is a second short
        }

        program.Type("Escape");
        QVERIFY(program.WaitForExit());
        QCOMPARE(program.ExitCode(), 0);
    }
};

QTEST_MAIN(E2ESound)
#include "tst_sound.moc"
