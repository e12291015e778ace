// The whole viewer on a folder of photo-like 24 MP pictures in a 1920 x 1080 window, measured from
// inside the process: the time to the first picture, the step latency at one picture a second and
// the longest stall of the event loop while the pictures load, each against a reference measured
// in the same run. Given more than 100 pictures (a photo library: 10,000), it runs the 100-picture
// show first and then the large one, each in a process of its own, and adds the resident memory
// sampled every second and a scroll through the whole thumbnail strip. Run bench/make_data.sh
// first; see bench/README.md.
#include "BenchSupport.h"
#include "MainU.h"
#include "Picture.h"
#include "engine/ByteStore.h"
#include "toolkit/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using bench::medianOf;
using bench::timeMs;

namespace {

const int SmallShow = 100; // the folder every other figure is compared with
const QSize WindowSize(1920, 1080);

// Notes when the image control has finished painting a picture. The filter delivers the paint
// event itself and then reads the clock, so that the time includes the whole paintEvent (decode
// and drawing included); returning true keeps Qt from delivering it a second time.
class PaintProbe : public QObject {
public:
    PaintProbe(TImage* image, const QElapsedTimer& clock) : FImage(image), FClock(clock) {}

    // Called with the graphic painted, the time, and whether the paint covered the whole picture.
    std::function<void(const toolkit::TGraphic* shown, double ms, bool whole)> OnPainted;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != FImage || e->type() != QEvent::Paint || FInside) return false;
        FInside = true;
        static_cast<QObject*>(FImage)->event(e);
        FInside = false;
        const toolkit::TGraphic* g = FImage->Picture.Graphic();
        if (g && !g->Empty() && OnPainted) {
            const QRect fit = FImage->FitRect(g->Width(), g->Height());
            OnPainted(g, double(FClock.nsecsElapsed()) / 1e6,
                      static_cast<QPaintEvent*>(e)->rect().contains(fit));
        }
        return true;
    }

private:
    TImage* FImage;
    const QElapsedTimer& FClock;
    bool FInside = false;
};

// A folder of PictureCount distinct names, hard links to the few pictures make_data.sh makes
// (copies where the file system refuses links).
bool makeFolder(const QString& data, const QString& out, int count, std::vector<QString>& files) {
    const QStringList big = QDir(data).entryList({"p24_*.jpg"}, QDir::Files, QDir::Name);
    if (big.isEmpty()) return false;
    const int digits = count > 1000 ? 5 : 3;
    for (int i = 0; i < count; ++i) {
        const QString from = data + '/' + big[i % big.size()];
        const QString to = out + QStringLiteral("/slide%1.jpg").arg(i, digits, 10, QLatin1Char('0'));
        if (link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 &&
            !QFile::copy(from, to))
            return false;
        files.push_back(to);
    }
    return true;
}

// Resident memory of this process, in MB.
double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// What one show measured; handed from its process to the parent through a pipe.
struct Result {
    int Pictures = 0;
    double FirstPainted = -1, Floor = 0, LoadSix = 0, FullDecode = 0;
    int FirstDecodedInPaint = 0;
    double StepMedian = 0, StepMax = 0;
    int Steps = 0, StepsDecodedInPaint = 0;
    double Loaded = -1, StallShow = 0, StallShowAt = 0;
    double PeakRss = 0, RssLoaded = 0, RssEnd = 0;
    double ScrollMs = 0, ScrollStall = 0, ScrollPageMedian = 0;
    int ScrollFrom = -1, ScrollTo = -1, ScrollPages = 0;
    long long LetGo = 0, Reread = 0, HeldMB = 0;
    bool Ok = false;
};

// One show in a fresh window: the first picture, `steps` steps at one picture a second while the
// folder loads, and, with `scroll`, once all is loaded and stepped, the strip scrolled from its
// last row to its first (End, then Page Up until the first row) for at most `scrollCap` seconds.
Result runShow(const std::vector<QString>& files, const QString& program, int steps, bool scroll,
               double scrollCap) {
    int argc = 1;
    char name[] = "bench_slideshow";
    char* argv[] = {name, nullptr};
    toolkit::Application app(argc, argv);
    toolkit::setErrorBox(
        [](const std::string& text) { std::fprintf(stderr, "error box: %s\n", text.c_str()); });
    Result r;
    r.Pictures = int(files.size());

    // Sampled on a thread of its own, so that a stalled window thread cannot hide a peak.
    std::atomic<bool> sampling{true};
    std::atomic<double> peak{0};
    std::thread sampler([&] {
        while (sampling) {
            const double mb = residentMB();
            if (mb > peak) peak = mb;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });

    // References: a full decode of one picture, and LoadFromFile of the six pictures the start
    // waits for (Preloaded + 1), here on the same warm files the window will load.
    std::vector<double> fullDecodes;
    auto decodeReference = [&] {
        for (int i = 0; i < 4; ++i)
            fullDecodes.push_back(timeMs([&] { QImageReader(files[size_t(i)]).read(); }));
    };
    decodeReference();
    // Kept, as the window keeps its thumbnails, so that each load reads into fresh memory as there.
    {
        std::vector<std::unique_ptr<TIPicture>> six;
        for (int i = 0; i < 6; ++i) {
            six.push_back(std::make_unique<TIPicture>());
            const std::string path = QFile::encodeName(files[size_t(i)]).toStdString();
            r.LoadSix += timeMs([&] { six.back()->LoadFromFile(path); });
        }
    }

    QElapsedTimer clock;
    auto now = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    double waitEnded = -1, showOver = -1, scrollStarted = -1, scrollEnded = -1;
    std::vector<double> stepTimes, pageTimes;
    const toolkit::TGraphic* pending = nullptr; // the picture a step put up, not yet painted
    double stepStarted = 0, pageStarted = -1;
    double lastProbe = -1;

    clock.start();
    TMF window({QFile::encodeName(QFileInfo(files[0]).path()).toStdString()}, program.toStdString() + "/");
    window.setFixedSize(WindowSize); // before showing: the start-up decodes ahead for this size

    auto decodesOf = [](const toolkit::TGraphic* g) {
        auto* p = dynamic_cast<const TIPicture*>(g);
        return p && p->Decoder() ? p->Decoder()->DecodeCount() : 0;
    };
    auto finish = [&] {
        r.RssEnd = residentMB();
        app.quit();
    };
    auto scrollStep = [&] {
        // A held Page Up key, repeating 25 times a second; a slow page delays the next one.
        const int row = window.List->ItemIndex();
        if (pageStarted >= 0) pageTimes.push_back(now() - pageStarted);
        if (row <= 0 || now() - scrollStarted > scrollCap * 1000) {
            scrollEnded = now();
            r.ScrollTo = row;
            finish();
            return;
        }
        pageStarted = now();
        ++r.ScrollPages;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
        QCoreApplication::sendEvent(window.List, &press);
    };
    auto showIsOver = [&] {
        if (showOver >= 0 || r.Loaded < 0 || int(stepTimes.size()) < steps) return;
        showOver = now();
        window.SetSpeed(0);
        r.RssLoaded = residentMB();
        if (!scroll) {
            finish();
            return;
        }
        window.OdkClick(); // opens the side menu with the strip, which takes the focus
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QCoreApplication::sendEvent(window.List, &end);
        r.ScrollFrom = window.List->ItemIndex();
        scrollStarted = now();
        auto* pager = new QTimer(&window);
        QObject::connect(pager, &QTimer::timeout, [&] { scrollStep(); });
        pager->start(40);
    };
    PaintProbe probe(window.Image, clock);
    window.Image->installEventFilter(&probe);
    probe.OnPainted = [&](const toolkit::TGraphic* g, double ms, bool whole) {
        // A stand-in while the decode runs is no picture.
        if (!whole || !window.Cache->LastPaintFinal()) return;
        if (r.FirstPainted < 0) {
            r.FirstPainted = ms;
            r.FirstDecodedInPaint = decodesOf(g);
        } else if (g == pending) {
            stepTimes.push_back(ms - stepStarted);
            r.StepsDecodedInPaint += decodesOf(g) > 0;
            pending = nullptr;
            showIsOver();
        }
    };
    auto load = window.LoadTimer->OnTimer;
    window.LoadTimer->OnTimer = [&] {
        load();
        if (!window.LoadTimer->Enabled() && r.Loaded < 0) {
            r.Loaded = now();
            showIsOver();
        }
    };
    auto step = window.ListStepper->OnTimer;
    window.ListStepper->OnTimer = [&] {
        if (int(stepTimes.size()) >= steps) return;
        stepStarted = now();
        step();
        pending = window.Image->Picture.Graphic();
    };

    QTimer stallProbe;
    stallProbe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stallProbe, &QTimer::timeout, [&] {
        const double t = now();
        if (waitEnded < 0 && window.ListStepper->Enabled()) waitEnded = t;
        if (lastProbe >= 0) {
            const double gap = t - lastProbe;
            if (showOver < 0 && gap > r.StallShow) {
                r.StallShow = gap;
                r.StallShowAt = lastProbe;
            }
            if (scrollStarted >= 0 && scrollEnded < 0) r.ScrollStall = std::max(r.ScrollStall, gap);
        }
        lastProbe = t;
    });
    stallProbe.start(10);
    // A guard, never the measure: loading takes a little over 50 ms a picture.
    const double guard = 60000 + 80.0 * double(files.size()) + steps * 2000 + (scroll ? scrollCap * 1000 : 0);
    QTimer::singleShot(int(std::min(guard, 2e9)), &app, [&] { finish(); });
    window.show();
    if (!window.isHidden()) app.exec();
    decodeReference();
    sampling = false;
    sampler.join();

    r.FullDecode = medianOf(fullDecodes);
    r.Floor = 6 * 50 + r.LoadSix;
    r.StepMedian = medianOf(stepTimes);
    r.StepMax = stepTimes.empty() ? 0 : *std::max_element(stepTimes.begin(), stepTimes.end());
    r.Steps = int(stepTimes.size());
    r.PeakRss = peak;
    r.ScrollMs = scrollEnded >= 0 ? scrollEnded - scrollStarted : 0;
    r.ScrollPageMedian = medianOf(pageTimes);
    r.LetGo = engine::TByteStore::Instance().LetGoCount();
    r.Reread = engine::TByteStore::Instance().RereadCount();
    r.HeldMB = engine::TByteStore::Instance().HeldBytes() >> 20;
    r.Ok = r.FirstPainted > 0 && r.Steps >= steps && r.Loaded > 0 && (!scroll || scrollEnded >= 0);
    return r;
}

// Runs the show in a child process, so that each starts from a fresh heap.
Result runApart(const std::vector<QString>& files, const QString& program, int steps, bool scroll,
                double scrollCap) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Result r = runShow(files, program, steps, scroll, scrollCap);
        const bool written = write(fds[1], &r, sizeof r) == ssize_t(sizeof r);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    Result r;
    if (pid < 0 || read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) r = Result{};
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return r;
}

void print(const Result& r) {
    std::printf("== %d pictures of 24 MP, window %dx%d\n", r.Pictures, WindowSize.width(),
                WindowSize.height());
    std::printf("first picture painted      %8.1f ms  floor %7.1f ms (6 x 50 ms + six LoadFromFile %.1f ms)"
                "  ratio %.2f%s\n",
                r.FirstPainted, r.Floor, r.LoadSix, r.FirstPainted / r.Floor,
                r.FirstDecodedInPaint ? "  (decoded in the paint)" : "  (bitmap decoded ahead)");
    std::printf("step latency (median)      %8.1f ms  full decode %7.1f ms  ratio %.3f"
                "  (max %.1f ms, %d steps, %d decoded in the paint)\n",
                r.StepMedian, r.FullDecode, r.StepMedian / r.FullDecode, r.StepMax, r.Steps,
                r.StepsDecodedInPaint);
    std::printf("longest stall, loading and stepping %6.1f ms (at %.0f ms); loading over at %.0f ms\n",
                r.StallShow, r.StallShowAt, r.Loaded);
    std::printf("resident memory: peak %.0f MB (sampled every second); %.0f MB when loaded and stepped;"
                " %.0f MB at the end\n",
                r.PeakRss, r.RssLoaded, r.RssEnd);
    std::printf("byte store: %lld let go, %lld read again, %lld MB held at the end\n", r.LetGo, r.Reread,
                r.HeldMB);
    if (r.ScrollFrom >= 0)
        std::printf("strip scroll: End to row %d, then %d Page Ups to row %d in %.1f s (median page %.1f ms);"
                    " longest stall %.1f ms\n",
                    r.ScrollFrom, r.ScrollPages, r.ScrollTo, r.ScrollMs / 1000, r.ScrollPageMedian,
                    r.ScrollStall);
    std::fflush(stdout);
}

} // namespace

// usage: bench_slideshow [pictures (100)] [data folder] [most seconds of strip scrolling (unlimited)]
int main(int argc, char** argv) {
    bench::ownThumbnailCache();
    const int count = argc > 1 ? std::max(SmallShow, std::atoi(argv[1])) : SmallShow;
    const QString data = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(SORVEL_BENCH_DATA);
    const double scrollCap = argc > 3 ? std::atof(argv[3]) : 1e9;
    QTemporaryDir small, large, program;
    std::vector<QString> smallFiles, largeFiles;
    if (!makeFolder(data, small.path(), SmallShow, smallFiles) ||
        (count > SmallShow && !makeFolder(data, large.path(), count, largeFiles))) {
        std::fprintf(stderr, "no p24_*.jpg in %s: run bench/make_data.sh\n", qPrintable(data));
        return 1;
    }
    {
        QFile ini(program.path() + "/Sorvel.ini");
        if (!ini.open(QIODevice::WriteOnly)) return 1;
        ini.write("[Browsing]\r\nStartingSpeed=1\r\n");
    }

    const Result a = runApart(smallFiles, program.path(), 20, false, 0);
    print(a);
    if (count == SmallShow) return a.Ok ? 0 : 3;

    const Result b = runApart(largeFiles, program.path(), 200, true, scrollCap);
    print(b);
    std::printf("== %d against %d pictures\n", count, SmallShow);
    std::printf("first picture  %.2f x  goal <= 1.2\n", b.FirstPainted / a.FirstPainted);
    std::printf("step latency   %.2f x  goal <= 1.2\n", b.StepMedian / a.StepMedian);
    std::printf("peak resident  %.0f MB  goal <= 1024 MB\n", b.PeakRss);
    return a.Ok && b.Ok ? 0 : 3;
}
