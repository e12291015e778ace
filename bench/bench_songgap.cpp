// The silence between two songs that follow one another, heard from a null sound output: Sorvel
// (the real program, its songs given as sources) against mpg123's own command-line player on the
// same files in the same run, for songs of the same format and across a change of format.
// See bench/README.md.
#include "SoundServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr double SongSeconds = 3;
constexpr int Songs = 5; // four changes from one song to the next

// A process's peak resident size in kilobytes, or 0 once it has gone.
long peakKB(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

struct Run {
    std::vector<int> Gaps; // ms, one per change of song
    long PeakKB = 0;
};

// Records `program` for as long as `songs` songs last, then ends it.
Run record(const SoundServer& server, const QString& program, const QStringList& args,
           const QString& folder) {
    SoundRecorder recorder;
    if (!recorder.Start(server)) qFatal("parec does not start");
    QProcess p;
    p.setProcessEnvironment([&] {
        QProcessEnvironment env = server.Environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }());
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForStarted(10000)) qFatal("%s does not start", qPrintable(program));
    Run run;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64((Songs * SongSeconds + 4) * 1000) && p.state() == QProcess::Running) {
        run.PeakKB = std::max(run.PeakKB, peakKB(p.processId()));
        p.waitForFinished(100);
    }
    p.terminate();
    if (!p.waitForFinished(10000)) p.kill();
    for (const SongChange& c : songChanges(stretches(recorder.Stop())))
        run.Gaps.push_back(c.GapMs);
    return run;
}

QString summary(std::vector<int> gaps) {
    if (gaps.empty()) return "no change heard";
    std::sort(gaps.begin(), gaps.end());
    return QString("%1 / %2 ms (%3 changes)").arg(gaps[gaps.size() / 2]).arg(gaps.back()).arg(gaps.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SoundServer server;
    if (!dir.isValid() || !server.Start()) qFatal("no sound server");
    const QString folder = dir.path();
    // Loud and quiet noise, told apart in the recording: the same format, and another one.
    if (!makeNoiseSong(folder + "/loud.mp3", SongSeconds, 0.6) ||
        !makeNoiseSong(folder + "/quiet.mp3", SongSeconds, 0.05) ||
        !makeNoiseSong(folder + "/quiet48mono.mp3", SongSeconds, 0.05, 48000, 1))
        qFatal("sox and lame make no songs");
    if (!QFile::copy(SORVEL_BUILD_DIR "/mpegdll.dll", folder + "/mpegdll.dll")) qFatal("no mpegdll.dll");

    std::printf("Silence between songs, median / longest, over %d songs of %.0f s each\n", Songs,
                SongSeconds);
    std::printf("%-18s %-32s %-32s\n", "", "Sorvel", "mpg123");
    long sorvelKB = 0, mpg123KB = 0;
    for (const char* other : {"quiet.mp3", "quiet48mono.mp3"}) {
        QStringList ring;
        for (int i = 0; i < Songs; ++i)
            ring << (i % 2 ? other : "loud.mp3");
        // Sorvel takes the two songs as a ring and plays them in turn; no picture keeps it on the
        // preparation screen, where the first song starts.
        const Run sorvel =
            record(server, SORVEL_PROGRAM, {folder + "/loud.mp3", folder + "/" + other}, folder);
        const Run mpg123 = record(server, "mpg123", QStringList{"-q", "-o", "pulse"} + ring, folder);
        sorvelKB = std::max(sorvelKB, sorvel.PeakKB);
        mpg123KB = std::max(mpg123KB, mpg123.PeakKB);
        std::printf("%-18s %-32s %-32s\n",
                    other == std::string("quiet.mp3") ? "same format" : "change of format",
                    qPrintable(summary(sorvel.Gaps)), qPrintable(summary(mpg123.Gaps)));
    }
    std::printf("%-18s %-32s %-32s\n", "peak resident",
                qPrintable(QString("%1 MB").arg(sorvelKB / 1024.0, 0, 'f', 1)),
                qPrintable(QString("%1 MB").arg(mpg123KB / 1024.0, 0, 'f', 1)));
    return 0;
}
