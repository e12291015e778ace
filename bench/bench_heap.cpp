// What the heap costs a decode and a file read, and what it keeps. One process per setting and
// measure, so that each starts from a fresh heap; the settings take turns, twice:
//   built   the program's heap: jemalloc with engine::HeapSettings (preloaded here, as the program
//           links it), or where the build has none, the C library's as engine::setUpHeap sets it;
//   mapped  glibc with every buffer of 1 MB or more a mapping of its own, given back when freed
//           (what engine::setUpHeap makes of glibc's heap, as in a build without jemalloc);
//   glibc   glibc's own settings, warm: its mmap threshold moves up with the first large free.
// The measures: fitted decodes (1620 x 1080, full screen) of the four photo-like 24 MP pictures,
// baseline (p24_*) and progressive (q24_*), on two threads at once as the decode workers run, each
// thread keeping its last bitmap as the window keeps the neighbours'; and reads of those files as
// the byte store makes them (toolkit::readFileBytes, new memory each time), against the same reads
// into one buffer used again. Each figure comes with the page faults it took (the thread's minor
// faults, getrusage) and the resident size; the ratios at the end are of medians of one round.
//
// With --decoders it measures the decoders instead, each measure in a process of its own on the
// program's heap: fitted (1620 x 1080) and preview (1/8: 750 x 500) decodes of the same pictures
// through Qt's reader (QImageReader reducing by M/8, then Qt's smooth scaling, then the colour
// step), through the row-by-row decoder on one thread (DecodeJob::Run), and split over two threads
// (SplitDecode, as the decode queue runs it on two idle workers); the wall time, each thread's CPU
// time and the process's (Qt's scaling runs partly on Qt's own pool), the process's page faults and
// its resident size at the peak;
// what each band costs alone at a few splits, on one thread; and how long a cancel takes to stop a
// decode (from DecodeCancel::Cancel until every thread of the decode has returned).
// usage: bench_heap [--decoders] [data folder]   (see bench/README.md)
#include "BenchSupport.h"
#include "Picture.h"
#include "engine/ColourSpace.h"
#include "engine/Heap.h"
#include "engine/JpegDecode.h"
#include "toolkit/Files.h"
#include "toolkit/Image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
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
    std::vector<engine::DecodeJob> jobs;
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

// ---- The decoders ----

const int DecoderRounds = 8;
const int CancelsPerMeasure = 12;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Every thread's: Qt's smooth scaling and its conversions spread a large picture over Qt's own pool.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long processFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The decode through Qt's reader: it reduces by M/8 and scales smoothly, then the colour step.
QImage qtDecode(const engine::DecodeJob& job) {
    QByteArray bytes = job.Buffer;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    reader.setScaledSize(job.Size);
    return engine::toProfile(reader.read(), engine::jpegProfile(job.Buffer), job.ColourSpace);
}

struct Shot {
    double Wall = 0, Cpu[2] = {0, 0}, ProcessCpu = 0;
    long Faults = 0;
    bool Made = false;
};

// One decode of `job` as `how` says: qt, whole or split (the second thread's CPU in Cpu[1]).
Shot decodeOnce(const engine::DecodeJob& job, const QString& how, engine::DecodeCancel* cancel = nullptr,
                std::function<void()> started = {}) {
    Shot shot;
    const long faults = processFaults();
    const double processCpu = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    QImage out;
    std::thread first([&] {
        const double cpu = threadCpuMs();
        if (started) started();
        if (how == "qt") {
            out = qtDecode(job);
        } else if (how == "whole") {
            out = cancel ? job.Run(*cancel) : job.Run();
        } else {
            auto own = cancel ? std::shared_ptr<engine::DecodeCancel>(std::shared_ptr<void>(), cancel)
                              : std::make_shared<engine::DecodeCancel>();
            engine::SplitDecode split(job, own);
            if (!split.Prepare()) {
                out = split.Whole();
            } else {
                QImage second;
                std::thread bottom([&] {
                    const double c = threadCpuMs();
                    if (split.Band(1, second)) out = second;
                    shot.Cpu[1] = threadCpuMs() - c;
                });
                QImage top;
                const bool last = split.Band(0, top);
                bottom.join();
                if (last) out = top;
            }
        }
        shot.Cpu[0] = threadCpuMs() - cpu;
    });
    first.join();
    shot.Wall = double(wall.nsecsElapsed()) / 1e6;
    shot.ProcessCpu = processCpuMs() - processCpu;
    shot.Faults = processFaults() - faults;
    shot.Made = !out.isNull() && out.size() == job.Size;
    return shot;
}

std::vector<engine::DecodeJob> decoderJobs(const QString& data, const QString& prefix, const QString& size) {
    std::vector<engine::DecodeJob> jobs;
    for (int i = 1; i <= 4; ++i) {
        TIPicture p;
        p.LoadFromFile(QString("%1/%2_%3.jpg").arg(data, prefix).arg(i).toStdString());
        if (!p.Decoder()) return {};
        const QSize target = size == "fitted" ? toolkit::fitPicture(p.Width(), p.Height(), 1920, 1080).size()
                                              : QSize((p.Width() + 7) / 8, (p.Height() + 7) / 8);
        engine::DecodeJob job = p.Decoder()->JobFor(target, false);
        job.Buffer = p.Decoder()->Buffer();
        job.Fetch = {};
        jobs.push_back(job);
    }
    return jobs;
}

void printSpread(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf(" %s %.1f ms (%.1f to %.1f)", what, bench::medianOf(v), v.front(), v.back());
}

// "decode-p24-fitted-split", "cancel-q24-preview-whole" or "bands-p24-fitted".
int decoders(const QString& data, const QString& what) {
    const QStringList w = what.split('-');
    const std::vector<engine::DecodeJob> jobs = decoderJobs(data, w.value(1), w.value(2));
    if (jobs.empty()) {
        std::fprintf(stderr, "no %s_*.jpg in %s: run bench/make_data.sh\n", qPrintable(w.value(1)),
                     qPrintable(data));
        return 1;
    }
    const long before = bench::statusKB("VmRSS");
    if (w[0] == "decode") {
        std::vector<double> wall, cpu0, cpu1, cpuAll, faults;
        bool made = true;
        for (int i = 0; i < DecoderRounds; ++i) {
            const Shot s = decodeOnce(jobs[size_t(i % 4)], w[3]);
            wall.push_back(s.Wall), cpu0.push_back(s.Cpu[0]), cpu1.push_back(s.Cpu[1]);
            cpuAll.push_back(s.ProcessCpu);
            faults.push_back(double(s.Faults));
            made = made && s.Made;
        }
        std::printf("%-26s", qPrintable(what));
        printSpread("wall", wall);
        std::printf(
            "; cpu %.1f + %.1f ms (process %.1f); faults %.0f; resident %ld MB before, peak %ld MB%s\n",
            bench::medianOf(cpu0), bench::medianOf(cpu1), bench::medianOf(cpuAll), bench::medianOf(faults),
            before / 1024, bench::statusKB("VmHWM") / 1024, made ? "" : " (NO BITMAP)");
    } else if (w[0] == "bands") {
        // Each band alone on this thread, as the two workers decode them, at a few splits.
        const engine::DecodeJob& job = jobs[0];
        const QSize size = job.Size;
        QImage image(size, QImage::Format_RGB32);
        std::printf("%-26s", qPrintable(what));
        for (const double share : {0.0, 0.6, 0.65, 0.68, 0.7, 0.72, 0.75, 0.8, 0.85}) {
            const int split = int(size.height() * share);
            std::vector<double> top, bottom;
            for (int i = 0; i < 4; ++i) {
                for (auto [y0, y1, into] :
                     {std::tuple{0, split, &top}, std::tuple{split, size.height(), &bottom}}) {
                    if (y0 >= y1) continue;
                    const double c = threadCpuMs();
                    engine::decodeJpegRows(job.Buffer, size, y0, y1, image.scanLine(y0),
                                           image.bytesPerLine());
                    into->push_back(threadCpuMs() - c);
                }
            }
            std::printf(" %.2f: %.1f + %.1f ms;", share, bench::medianOf(top), bench::medianOf(bottom));
        }
        std::printf(" resident %ld MB before, peak %ld MB\n", before / 1024, bench::statusKB("VmHWM") / 1024);
    } else if (w[0] == "cancel") {
        // Cancelled at points spread over the decode: from Cancel until its threads have returned.
        const double full = decodeOnce(jobs[0], w[3]).Wall;
        std::vector<double> stops;
        for (int i = 0; i < CancelsPerMeasure; ++i) {
            engine::DecodeCancel cancel;
            std::atomic<bool> begun = false;
            std::chrono::steady_clock::time_point cancelled;
            std::thread canceller([&] {
                while (!begun)
                    std::this_thread::yield();
                std::this_thread::sleep_for(
                    std::chrono::microseconds(int(full * 1000 * (i + 0.5) / CancelsPerMeasure)));
                cancelled = std::chrono::steady_clock::now();
                cancel.Cancel();
            });
            const Shot shot = decodeOnce(jobs[size_t(i % 4)], w[3], &cancel, [&] { begun = true; });
            const auto ended = std::chrono::steady_clock::now();
            canceller.join();
            if (!shot.Made) // else the decode had ended before the cancel came
                stops.push_back(std::chrono::duration<double, std::milli>(ended - cancelled).count());
        }
        std::printf("%-26s decode %.1f ms; cancelled at 1/24 to 23/24 of it, %zu stopped:", qPrintable(what),
                    full, stops.size());
        if (!stops.empty()) printSpread("after", stops);
        std::printf("; resident %ld MB before, peak %ld MB\n", before / 1024,
                    bench::statusKB("VmHWM") / 1024);
    }
    return 0;
}

int measure(const QString& data, const QString& setting, const QString& what) {
    const QByteArray name = setting.toLatin1();
    if (setting == "built") {
        engine::setUpHeap();
        std::printf("built = %s\n",
                    engine::heapIsJemalloc() ? engine::HeapSettings : "glibc, mmap threshold 1 MB");
    }
#ifdef __GLIBC__
    if (setting == "mapped") mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    if (what.contains('-')) return decoders(data, what);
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

// Runs `what` in a process of its own on the program's heap; false when it failed.
bool child(QCoreApplication& app, const QString& data, const QString& setting, const QString& what,
           QString* output = nullptr) {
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
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return false;
    const QString text = QString::fromLocal8Bit(child.readAllStandardOutput());
    std::printf("%s", qPrintable(text));
    std::fflush(stdout);
    if (output) *output += text;
    return true;
}

int decoderRuns(QCoreApplication& app, const QString& data) {
    std::printf("decoders, %d decodes a measure over the 4 files; %d cancels; load %.2f\n", DecoderRounds,
                CancelsPerMeasure, bench::loadAverage());
    std::fflush(stdout);
    for (int round = 0; round < 2; ++round) {
        for (const char* size : {"fitted", "preview"})
            for (const char* kind : {"p24", "q24"})
                for (const char* how : {"qt", "whole", "split"}) {
                    if (QString(kind) == "q24" && QString(how) == "split") continue; // never split
                    if (!child(app, data, "built", QString("decode-%1-%2-%3").arg(kind, size, how))) return 1;
                }
        for (const char* kind : {"p24", "c24"})
            for (const char* size : {"fitted", "preview"})
                if (!child(app, data, "built", QString("bands-%1-%2").arg(kind, size))) return 1;
        for (const char* what :
             {"cancel-p24-fitted-whole", "cancel-p24-fitted-split", "cancel-q24-fitted-whole",
              "cancel-p24-preview-whole", "cancel-q24-preview-whole"})
            if (!child(app, data, "built", what)) return 1;
    }
    std::printf("load %.2f\n", bench::loadAverage());
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool decodersOnly = args.removeAll("--decoders") > 0;
    const QString data = args.size() > 1 ? args[1] : QStringLiteral(SORVEL_BENCH_DATA);
    if (args.size() > 3) return measure(data, args[2], args[3]);
    if (decodersOnly) return decoderRuns(app, data);
    std::printf("two threads, %d fitted decodes each (progressive: %d); reads %d x 4 files; load %.2f\n",
                DecodesPerThread, ProgressiveDecodesPerThread, ReadsPerFile, bench::loadAverage());
    std::fflush(stdout);
    for (int round = 0; round < 2; ++round) {
        QMap<QString, QString> out; // by setting, all its measures
        for (const char* what : {"read", "decode", "progressive"})
            for (const QString setting : {"built", "mapped", "glibc"})
                if (!child(app, data, setting, what, &out[setting])) return 1;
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
