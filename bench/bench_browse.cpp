// Browsing that never waits, on 100 photo-like 24 MP pictures in a 1920 x 1080 window: the step
// latency forward and back, the side menu's first paint and its thumbnails filling in, the longest
// stall of the event loop while the menu opens, the strip scrolls page by page to its end and a step
// key is held, and the time from the last press of a held key to its picture. Each against
// references measured in the same run. Run on pictures without and with the camera's EXIF
// thumbnail, and under a colour profile (bench/make_data.sh makes all three). See bench/README.md.
#include "BenchSupport.h"
#include "MainU.h"
#include "Picture.h"
#include "ThumbnailList.h"
#include "WindowSupport.h"
#include "toolkit/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using bench::medianOf;
using bench::spinFor;
using bench::spinUntil;
using bench::timeMs;

namespace {

const int PictureCount = 100;
const int Steps = 20;
const int HeldRuns = 5; // bursts of a held key, and of wheel steps
const QSize WindowSize(1920, 1080);

struct Clock {
    QElapsedTimer timer;
    double now() const { return double(timer.nsecsElapsed()) / 1e6; }
};

int run(QCoreApplication& app, const QString& data, const QString& pattern, const char* kind) {
    QTemporaryDir pictures, program;
    QStringList files;
    if (!bench::linkPictures(data, pattern, pictures.path(), PictureCount, files)) {
        std::fprintf(stderr, "no %s in %s: run bench/make_data.sh\n", qPrintable(pattern), qPrintable(data));
        return 1;
    }
    QFile ini(program.path() + "/Sorvel.ini");
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write("[Browsing]\r\nStartingSpeed=0\r\n");
    ini.close();

    // References: a full decode, a decode fitted to the window, a decode for a thumbnail cell.
    std::vector<double> full, fitted, thumb, pair;
    auto references = [&] {
        for (int i = 0; i < 4; ++i) {
            full.push_back(timeMs([&] { QImageReader(files[i]).read(); }));
            TIPicture p;
            p.LoadFromFile(QFile::encodeName(files[i]).toStdString());
            const QRect fit =
                toolkit::fitPicture(p.Width(), p.Height(), WindowSize.width(), WindowSize.height());
            const engine::DecodeJob job = p.Decoder()->JobFor(fit.size());
            fitted.push_back(timeMs([&] { job.Run(); }));
            const QRect cell =
                TThumbnailList::FitRect(p.LogicalWidth(), p.LogicalHeight(), QRect(0, 0, 116, 83));
            const engine::DecodeJob small = p.Decoder()->JobFor(cell.size());
            thumb.push_back(timeMs([&] { small.Run(); }));
            // Two at once, as the two workers run them: what two threads of this machine give.
            pair.push_back(timeMs([&] {
                std::thread other([&] { small.Run(); });
                small.Run();
                other.join();
            }));
        }
    };
    references();

    Clock clock;
    clock.timer.start();
    TMF w({QFile::encodeName(pictures.path()).toStdString()}, program.path().toStdString() + "/");
    w.setFixedSize(WindowSize);

    // Stalls: the longest gap between ticks of a 10 ms timer, in the phase being measured.
    double lastTick = -1, stall = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double t = clock.now();
        if (lastTick >= 0) stall = std::max(stall, t - lastTick);
        lastTick = t;
    });
    auto startStalls = [&] {
        stall = 0;
        lastTick = clock.now();
    };

    // Paints: the picture painted whole (not a stand-in), and the strip's paints.
    bench::PaintProbe paints;
    const toolkit::TGraphic* pending = nullptr;
    double pictureAt = -1, stripFirstPaint = -1, stripFilledAt = -1;
    bool watchStrip = false;
    auto visibleRowsReady = [&] {
        for (int row = 0; row < w.List->Count(); ++row) {
            if (!w.List->ItemRect(row).intersects(w.List->viewport()->rect())) continue;
            const engine::PictureDecoder* d = w.List->Thumbnails()->Items(row)->Picture()->Decoder();
            if (d && d->CachedBitmap().isNull()) return false;
        }
        return true;
    };
    paints.OnPainted = [&](QObject* painted) {
        if (painted == w.Image && pending && w.Image->Picture.Graphic() == pending &&
            w.Cache->LastPaintFinal()) {
            pictureAt = clock.now();
            pending = nullptr;
        } else if (painted == w.List->viewport() && watchStrip) {
            if (stripFirstPaint < 0) stripFirstPaint = clock.now();
            if (stripFilledAt < 0 && visibleRowsReady()) stripFilledAt = clock.now();
        }
    };
    paints.Direct = w.Image;
    w.Image->installEventFilter(&paints);
    w.List->viewport()->installEventFilter(&paints);
    probe.start(10);
    w.show();
    spinUntil(
        app, [&] { return !w.LoadTimer->Enabled() && w.List->Count() == PictureCount; }, 60000);
    spinUntil(app, [&] { return w.List->Decodes()->Idle() && w.Cache->FittedCached(); });
    spinFor(app, 200);

    // Steps forward then back, one a second as a user would; each from the step to its paint.
    auto stepLatency = [&](void (TMF::*step)()) {
        std::vector<double> v;
        for (int i = 0; i < Steps; ++i) {
            const double start = clock.now();
            (w.*step)();
            pending = w.Image->Picture.Graphic();
            pictureAt = -1;
            spinUntil(app, [&] { return pictureAt >= 0; });
            v.push_back(pictureAt - start);
            spinUntil(app, [&] { return w.List->Decodes()->Idle(); });
            spinFor(app, 50);
        }
        return v;
    };
    const std::vector<double> forward = stepLatency(&TMF::DoTimer);
    const std::vector<double> back = stepLatency(&TMF::BackTimer);

    // The side menu: its first paint, the visible thumbnails filled in, the stalls meanwhile.
    w.List->SetItemIndex(w.List->ItemIndex()); // as it is
    startStalls();
    watchStrip = true;
    const double menuKey = clock.now();
    w.FormKeyDown(8); // Backspace
    spinUntil(app, [&] { return stripFilledAt >= 0 && w.List->Decodes()->Idle(); });
    watchStrip = false;
    const double menuStall = stall;
    int visible = 0;
    for (int row = 0; row < w.List->Count(); ++row)
        visible += w.List->ItemRect(row).intersects(w.List->viewport()->rect());

    // The strip scrolled page by page to its end, a page every 150 ms.
    startStalls();
    const double scrollStart = clock.now();
    while (w.List->verticalScrollBar()->value() < w.List->verticalScrollBar()->maximum()) {
        w.List->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        spinFor(app, 150);
    }
    spinUntil(app, [&] { return w.List->Decodes()->Idle(); });
    const double scrollStall = stall, scrollTime = clock.now() - scrollStart;
    w.FormKeyDown(8);
    w.List->SetItemIndex(10);
    w.ListClick();
    spinUntil(app, [&] { return w.List->Decodes()->Idle() && w.Cache->FittedCached(); });
    spinFor(app, 300);

    // A held key: the right arrow pressed, repeated by the system eight times at 25 a second, and
    // let go half a repeat after the last one (on average a key is let go halfway between repeats).
    // Then the same nine steps with no key events, as a burst of wheel steps comes.
    auto key = [&](QEvent::Type type, bool repeat) {
        QKeyEvent e(type, Qt::Key_Right, Qt::NoModifier, 0x72, 0xff53, 0, QString(), repeat);
        QCoreApplication::sendEvent(w.focusWidget() ? w.focusWidget() : &w, &e);
    };
    auto burst = [&](bool keyEvents) {
        double lastPress = 0;
        for (int i = 0; i < 9; ++i) {
            if (i) spinFor(app, 40);
            lastPress = clock.now();
            if (keyEvents)
                key(QEvent::KeyPress, i > 0);
            else
                w.FormKeyDown(39);
        }
        pending = w.Image->Picture.Graphic();
        pictureAt = -1;
        if (keyEvents) {
            spinFor(app, 20);
            key(QEvent::KeyRelease, false);
        }
        spinUntil(app, [&] { return pictureAt >= 0; });
        const double latency = pictureAt - lastPress;
        spinUntil(app, [&] { return w.List->Decodes()->Idle(); });
        // Against a fitted decode of the picture it stopped on, timed at once: decode times drift
        // on a shared machine, by a third within seconds.
        auto* shown = dynamic_cast<TIPicture*>(w.Image->Picture.Graphic());
        const QRect fit = w.Image->FitRect(shown->Width(), shown->Height());
        const engine::DecodeJob job = shown->Decoder()->JobFor(fit.size());
        const double stallSoFar = stall;
        const double decode = timeMs([&] { job.Run(); });
        stall = stallSoFar; // the bench's own decode is no stall of the window
        lastTick = clock.now();
        spinFor(app, 300);
        return std::pair{latency, latency / decode};
    };
    startStalls();
    std::vector<double> heldRuns, heldRatios, wheelRuns, wheelRatios;
    for (int i = 0; i < HeldRuns; ++i) {
        const auto [ms, ratio] = burst(true);
        heldRuns.push_back(ms);
        heldRatios.push_back(ratio);
    }
    const double heldStall = stall;
    for (int i = 0; i < HeldRuns; ++i) {
        const auto [ms, ratio] = burst(false);
        wheelRuns.push_back(ms);
        wheelRatios.push_back(ratio);
    }
    const double held = medianOf(heldRuns), wheel = medianOf(wheelRuns);
    probe.stop();
    w.close();
    references();

    const double fullMs = medianOf(full), fittedMs = medianOf(fitted), thumbMs = medianOf(thumb),
                 pairMs = medianOf(pair);
    const double fillGoal = 1.5 * visible * thumbMs / 2;
    std::printf("== %s: %d pictures of 24 MP, window %dx%d (%s platform)\n", kind, PictureCount,
                WindowSize.width(), WindowSize.height(), qPrintable(QGuiApplication::platformName()));
    std::printf("references: full decode %.1f ms, fitted decode %.1f ms, thumbnail decode %.1f ms\n", fullMs,
                fittedMs, thumbMs);
    std::printf(
        "next step (median of %d)        %7.1f ms  ratio %.3f of a full decode  goal <= 0.25  (max %.1f)\n",
        Steps, medianOf(forward), medianOf(forward) / fullMs,
        *std::max_element(forward.begin(), forward.end()));
    std::printf(
        "previous step (median of %d)    %7.1f ms  ratio %.3f of a full decode  goal <= 0.25  (max %.1f)\n",
        Steps, medianOf(back), medianOf(back) / fullMs, *std::max_element(back.begin(), back.end()));
    std::printf("menu first paint                %7.1f ms  goal <= 100 ms\n", stripFirstPaint - menuKey);
    std::printf(
        "menu: %d visible thumbnails in   %7.1f ms  goal <= %.1f ms (1.5 x %d x %.1f ms / 2)  ratio %.2f\n",
        visible, stripFilledAt - menuKey, fillGoal, visible, thumbMs, (stripFilledAt - menuKey) / fillGoal);
    // The goal takes two cores for twice one; this is what two threads here really give.
    const double pairGoal = 1.5 * visible * pairMs / 2;
    std::printf("      two thumbnail decodes at once %.1f ms (%.2f x one thread's pace): the goal with that "
                "pace %.1f ms, ratio %.2f\n",
                pairMs, 2 * thumbMs / pairMs, pairGoal, (stripFilledAt - menuKey) / pairGoal);
    std::printf(
        "held key: last press to picture %7.1f ms  ratio %.2f of a fitted decode  goal <= 1.2  (median "
        "of %d; each against a decode of its picture just after: median %.2f, max %.2f)\n",
        held, held / fittedMs, HeldRuns, medianOf(heldRatios),
        *std::max_element(heldRatios.begin(), heldRatios.end()));
    std::printf("wheel burst: last step to picture %5.1f ms  ratio %.2f of a fitted decode  (median of %d; "
                "against its picture's decode %.2f)\n",
                wheel, wheel / fittedMs, HeldRuns, medianOf(wheelRatios));
    std::printf("longest stall: menu %.1f ms, scrolling %.1f ms (%.0f ms to the end), held key %.1f ms  goal "
                "<= 50 ms\n",
                menuStall, scrollStall, scrollTime, heldStall);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::ownThumbnailCache();
    toolkit::Application app(argc, argv);
    toolkit::setErrorBox(
        [](const std::string& text) { std::fprintf(stderr, "error box: %s\n", text.c_str()); });
    const QString data = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SORVEL_BENCH_DATA);
    int rc = run(app, data, "p24_*.jpg", "pictures without an EXIF thumbnail");
    if (rc == 0) rc = run(app, data, "x24_*.jpg", "pictures with the camera's EXIF thumbnail (160 x 107)");
    if (rc == 0) rc = run(app, data, "pp24_*.jpg", "pictures under a ProPhoto RGB colour profile");
    return rc;
}
