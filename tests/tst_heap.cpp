// The program's heap: jemalloc, linked into the program and set up by engine::HeapSettings, hands a
// freed decode buffer to the next decode without new page faults and gives it back to the system
// once no decode has wanted it for a while. Builds without jemalloc (the sanitizers') skip.
#include "engine/Heap.h"

#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>

using namespace engine;

#ifdef SORVEL_JEMALLOC
namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

long residentKB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Where a step goes, so that the compiler cannot leave out its making.
void* volatile lastStep = nullptr;

// A decode's reduced step of a 24 MP photo, made and written through as a decoder does.
void* madeStep(size_t bytes) {
    lastStep = std::malloc(bytes);
    std::memset(lastStep, 1, bytes);
    return lastStep;
}

} // namespace
#endif

class TestHeap : public QObject {
    Q_OBJECT
private slots:
    // The program itself starts on jemalloc with our settings, whatever starts it: jemalloc reports
    // the options it took, and would name any it did not understand.
    void programStartsOnItsHeap() {
#ifndef SORVEL_JEMALLOC
        QSKIP("this build has no jemalloc");
#else
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MALLOC_CONF", "stats_print:true"); // added to the program's own settings
        program.setProcessEnvironment(env);
        program.start(SORVEL_PROGRAM, {"--version"});
        QVERIFY(program.waitForFinished(30000));
        const QString report = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(report.contains("opt.oversize_threshold: 0"), qPrintable(report.left(2000)));
        QVERIFY(report.contains("opt.lg_extent_max_active_fit: 1"));
        QVERIFY(report.contains("opt.dirty_decay_ms: 1000"));
        QVERIFY(report.contains("opt.muzzy_decay_ms: 0"));
        QVERIFY(report.contains("opt.background_thread: true"));
        QVERIFY2(!report.contains("Invalid conf"), qPrintable(report.left(2000)));
#endif
    }

    // A freed step is reused by the next decode's step without faulting its pages in again; left
    // unused, it goes back to the system, and the resident size with it.
    void freedBuffersAreReusedThenGivenBack() {
#ifndef SORVEL_JEMALLOC
        QSKIP("this build has no jemalloc");
#else
        QVERIFY(heapIsJemalloc());
        const size_t step = 13'500'000;
        const long before = residentKB();
        // The same step again finds its 3,300 pages at hand, unless the test was held up for the
        // second after which they go back: a few tries, one must do.
        // On a thread of its own, as the decode workers run: jemalloc's first arena, the main
        // thread's, gives blocks of 8 MB and more back at once whatever its settings.
        long fewest = -1;
        std::thread([&] {
            for (int i = 0; i < 5 && !(fewest >= 0 && fewest < 100); ++i) {
                std::free(madeStep(step));
                const long faults = minorFaults();
                std::free(madeStep(step));
                if (fewest < 0 || minorFaults() - faults < fewest) fewest = minorFaults() - faults;
            }
        }).join();
        QVERIFY2(fewest < 100, qPrintable(QString("%1 faults for a step made again").arg(fewest)));
        QTRY_VERIFY2_WITH_TIMEOUT(residentKB() - before < 4'000,
                                  qPrintable(QString("%1 KB kept").arg(residentKB() - before)), 10000);
#endif
    }
};

QTEST_GUILESS_MAIN(TestHeap)
#include "tst_heap.moc"
