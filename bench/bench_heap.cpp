// What the heap's setting costs a decode, and what it keeps: fitted decodes (1620 x 1080, full
// screen) of the four photo-like 24 MP pictures on two threads at once, as the decode workers run,
// each thread keeping its last bitmap as the window keeps the neighbours'. One process per setting:
//   built  returnLargeBuffers, as the program runs: every buffer of 1 MB or more a mapping of its
//          own, given back when freed;
//   glibc  glibc's own settings (its mmap threshold moves up with the first large free);
//   kept   every decode buffer from the heap (threshold 32 MB), 16 MB kept free at a heap's top,
//          two heaps, and malloc_trim after the burst.
// usage: bench_heap [data folder]   (see bench/README.md)
#include "BenchSupport.h"
#include "Picture.h"
#include "toolkit/Heap.h"
#include "toolkit/Image.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <thread>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const int DecodesPerThread = 12;

int measure(const QString& data, const QString& setting) {
#ifdef __GLIBC__
    if (setting == "built") toolkit::returnLargeBuffers();
    if (setting == "kept") {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 16 << 20);
        mallopt(M_ARENA_MAX, 2);
    }
#endif
    std::vector<toolkit::DecodeJob> jobs;
    std::vector<TIPicture> pictures(4);
    for (int i = 0; i < 4; ++i) {
        pictures[size_t(i)].LoadFromFile(QString("%1/p24_%2.jpg").arg(data).arg(i + 1).toStdString());
        const TIPicture& p = pictures[size_t(i)];
        if (!p.Decoder()) {
            std::fprintf(stderr, "no p24_*.jpg in %s: run bench/make_data.sh\n", qPrintable(data));
            return 1;
        }
        jobs.push_back(
            p.Decoder()->JobFor(toolkit::fitPicture(p.Width(), p.Height(), 1920, 1080).size(), false));
    }
    const long before = bench::statusKB("VmRSS");
    std::vector<double> times[2];
    auto work = [&](int thread) {
        QImage kept;
        for (int i = 0; i < DecodesPerThread; ++i)
            times[thread].push_back(bench::timeMs([&] { kept = jobs[size_t(i + thread) % 4].Run(); }));
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    const long after = bench::statusKB("VmRSS");
    std::vector<double> all = times[0];
    all.insert(all.end(), times[1].begin(), times[1].end());
    std::printf("%-7s median %6.1f ms a decode; resident %4ld MB before, %4ld MB after", qPrintable(setting),
                bench::medianOf(all), before / 1024, after / 1024);
#ifdef __GLIBC__
    if (setting == "kept") {
        malloc_trim(0);
        std::printf(", %4ld MB trimmed", bench::statusKB("VmRSS") / 1024);
    }
#endif
    std::printf("; peak %ld MB\n", bench::statusKB("VmHWM") / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString data = args.size() > 1 ? args[1] : QStringLiteral(SORVEL_BENCH_DATA);
    if (args.size() > 2) return measure(data, args[2]);
    std::printf("two threads, %d fitted decodes each; load %.2f\n", DecodesPerThread, bench::loadAverage());
    std::fflush(stdout);
    for (int round = 0; round < 2; ++round)
        for (const char* setting : {"built", "glibc", "kept"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(app.applicationFilePath(), {data, setting});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) return 1;
        }
    std::printf("load %.2f\n", bench::loadAverage());
    return 0;
}
