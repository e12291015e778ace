// What the heap costs a decode and a file read, and what it keeps. One process per setting and
// measure, so that each starts from a fresh heap; the settings take turns, twice:
//   built   the program's heap: jemalloc with toolkit::HeapSettings (preloaded here, as the program
//           links it), or where the build has none, the C library's as toolkit::setUpHeap sets it;
//   mapped  glibc with every buffer of 1 MB or more a mapping of its own, given back when freed
//           (the program's heap before jemalloc);
//   glibc   glibc's own settings, warm: its mmap threshold moves up with the first large free.
// The measures: fitted decodes (1620 x 1080, full screen) of the four photo-like 24 MP pictures,
// baseline (p24_*) and progressive (q24_*), on two threads at once as the decode workers run, each
// thread keeping its last bitmap as the window keeps the neighbours'; and reads of those files as
// the byte store makes them (toolkit::readFileBytes, new memory each time), against the same reads
// into one buffer used again. Each figure comes with the page faults it took (the thread's minor
// faults, getrusage) and the resident size; the ratios at the end are of medians of one round.
// usage: bench_heap [data folder]   (see bench/README.md)
#include "BenchSupport.h"
#include "Picture.h"
#include "toolkit/Files.h"
#include "toolkit/Heap.h"
#include "toolkit/Image.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const int DecodesPerThread = 12;
const int ProgressiveDecodesPerThread = 6;
const int ReadsPerFile = 8;

long threadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Sample {
    double Ms;
    long Faults;
};

double medianMs(const std::vector<Sample>& samples) {
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(s.Ms);
    return bench::medianOf(v);
}

double medianFaults(const std::vector<Sample>& samples) {
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(double(s.Faults));
    return bench::medianOf(v);
}

template <class F> Sample measured(F&& f) {
    const long faults = threadFaults();
    const double ms = bench::timeMs(f);
    return {ms, threadFaults() - faults};
}

void printLine(const char* setting, const char* what, const std::vector<Sample>& samples, long beforeKB) {
    std::printf("%-7s %-12s median %7.1f ms %7.0f faults; resident %4ld MB before, %4ld MB after, peak "
                "%4ld MB\n",
                setting, what, medianMs(samples), medianFaults(samples), beforeKB / 1024,
                bench::statusKB("VmRSS") / 1024, bench::statusKB("VmHWM") / 1024);
}

int decodes(const QString& data, const char* setting, const QString& prefix, int perThread) {
    std::vector<toolkit::DecodeJob> jobs;
    std::vector<TIPicture> pictures(4);
    for (int i = 0; i < 4; ++i) {
        pictures[size_t(i)].LoadFromFile(QString("%1/%2_%3.jpg").arg(data, prefix).arg(i + 1).toStdString());
        const TIPicture& p = pictures[size_t(i)];
        if (!p.Decoder()) {
            std::fprintf(stderr, "no %s_*.jpg in %s: run bench/make_data.sh\n", qPrintable(prefix),
                         qPrintable(data));
            return 1;
        }
        jobs.push_back(
            p.Decoder()->JobFor(toolkit::fitPicture(p.Width(), p.Height(), 1920, 1080).size(), false));
    }
    const long before = bench::statusKB("VmRSS");
    std::vector<Sample> samples[2];
    auto work = [&](int thread) {
        QImage kept;
        for (int i = 0; i < perThread; ++i)
            samples[thread].push_back(measured([&] { kept = jobs[size_t(i + thread) % 4].Run(); }));
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    samples[0].insert(samples[0].end(), samples[1].begin(), samples[1].end());
    printLine(setting, qPrintable(prefix == "p24" ? "decode" : "progressive"), samples[0], before);
    return 0;
}

int reads(const QString& data, const char* setting) {
    std::vector<std::string> files;
    for (int i = 1; i <= 4; ++i)
        files.push_back(QString("%1/p24_%2.jpg").arg(data).arg(i).toStdString());
    const long before = bench::statusKB("VmRSS");
    std::vector<Sample> fresh, reused;
    QByteArray kept, buffer;
    // In turns, so that each read finds its file as long ago read as the other kind's.
    for (int round = 0; round < ReadsPerFile; ++round) {
        for (const std::string& file : files) // as the byte store reads: new memory, the last kept
            fresh.push_back(measured([&] { kept = toolkit::readFileBytes(file); }));
        for (const std::string& file : files) // the same reads into one buffer, grown once
            reused.push_back(measured([&] {
                const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                struct stat st {};
                fstat(fd, &st);
                buffer.resize(std::max<qsizetype>(buffer.size(), st.st_size));
                for (qsizetype done = 0, n; done < st.st_size; done += n)
                    if ((n = read(fd, buffer.data() + done, size_t(st.st_size - done))) <= 0) break;
                close(fd);
            }));
    }
    printLine(setting, "read", fresh, before);
    printLine(setting, "read reused", reused, before);
    return 0;
}

int measure(const QString& data, const QString& setting, const QString& what) {
    const QByteArray name = setting.toLatin1();
    if (setting == "built") {
        toolkit::setUpHeap();
        std::printf("built = %s\n",
                    toolkit::heapIsJemalloc() ? toolkit::HeapSettings : "glibc, mmap threshold 1 MB");
    }
#ifdef __GLIBC__
    if (setting == "mapped") mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    if (what == "read") return reads(data, name.constData());
    if (what == "decode") return decodes(data, name.constData(), "p24", DecodesPerThread);
    return decodes(data, name.constData(), "q24", ProgressiveDecodesPerThread);
}

// The median time in a child's line "<setting> <what> median <ms> ms ...".
double medianIn(const QString& output, const QString& what) {
    for (const QString& line : output.split('\n')) {
        const QStringList w = line.simplified().split(' ');
        const int at = w.indexOf("median");
        if (at > 1 && w.mid(1, at - 1).join(' ') == what) return w.value(at + 1).toDouble();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString data = args.size() > 1 ? args[1] : QStringLiteral(SORVEL_BENCH_DATA);
    if (args.size() > 3) return measure(data, args[2], args[3]);
    std::printf("two threads, %d fitted decodes each (progressive: %d); reads %d x 4 files; load %.2f\n",
                DecodesPerThread, ProgressiveDecodesPerThread, ReadsPerFile, bench::loadAverage());
    std::fflush(stdout);
    for (int round = 0; round < 2; ++round) {
        QMap<QString, QString> out; // by setting, all its measures
        for (const char* what : {"read", "decode", "progressive"})
            for (const QString setting : {"built", "mapped", "glibc"}) {
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef SORVEL_JEMALLOC
                if (setting == "built") {
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                    env.insert("LD_PRELOAD", SORVEL_JEMALLOC);
                    child.setProcessEnvironment(env);
                }
#endif
                child.start(app.applicationFilePath(), {data, setting, what});
                if (!child.waitForFinished(-1) || child.exitCode() != 0) return 1;
                const QString text = QString::fromLocal8Bit(child.readAllStandardOutput());
                std::printf("%s", qPrintable(text));
                std::fflush(stdout);
                out[setting] += text;
            }
        std::printf("round %d: ", round + 1);
        for (const QString setting : {"built", "mapped"})
            std::printf("%s/glibc decode %.2f, progressive %.2f; ", qPrintable(setting),
                        medianIn(out[setting], "decode") / medianIn(out["glibc"], "decode"),
                        medianIn(out[setting], "progressive") / medianIn(out["glibc"], "progressive"));
        std::printf("read/reused: ");
        for (const QString setting : {"built", "mapped", "glibc"})
            std::printf("%s %.2f ", qPrintable(setting),
                        medianIn(out[setting], "read") / medianIn(out[setting], "read reused"));
        std::printf("\n");
    }
    std::printf("load %.2f\n", bench::loadAverage());
    return 0;
}
