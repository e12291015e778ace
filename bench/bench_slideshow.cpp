// The whole viewer on a folder of 100 photo-like 24 MP pictures in a 1920 x 1080 window, measured
// from inside the process: the time to the first picture, the step latency at one picture a second
// and the longest stall of the event loop while the pictures load, each against a reference
// measured in the same run. Run bench/make_data.sh first; see bench/README.md.
#include "BenchSupport.h"
#include "MainU.h"
#include "Picture.h"
#include "toolkit/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImageReader>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

using bench::medianOf;
using bench::timeMs;

namespace {

const int PictureCount = 100;
const int Steps = 20; // measured steps after the first picture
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
bool makeFolder(const QString& data, const QString& out, std::vector<QString>& files) {
    const QStringList big = QDir(data).entryList({"p24_*.jpg"}, QDir::Files, QDir::Name);
    if (big.isEmpty()) return false;
    for (int i = 0; i < PictureCount; ++i) {
        const QString from = data + '/' + big[i % big.size()];
        const QString to = out + QStringLiteral("/slide%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        if (link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 &&
            !QFile::copy(from, to))
            return false;
        files.push_back(to);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    toolkit::Application app(argc, argv);
    toolkit::setErrorBox(
        [](const std::string& text) { std::fprintf(stderr, "error box: %s\n", text.c_str()); });
    const QString data = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SORVEL_BENCH_DATA);
    QTemporaryDir pictures, program;
    std::vector<QString> files;
    if (!makeFolder(data, pictures.path(), files)) {
        std::fprintf(stderr, "no p24_*.jpg in %s: run bench/make_data.sh\n", qPrintable(data));
        return 1;
    }
    {
        QFile ini(program.path() + "/Sorvel.ini");
        if (!ini.open(QIODevice::WriteOnly)) return 1;
        ini.write("[Browsing]\r\nStartingSpeed=1\r\n");
    }

    // References: a full decode of one picture, and LoadFromFile of the six pictures the start
    // waits for (Preloaded + 1), here on the same warm files the window will load.
    std::vector<double> fullDecodes;
    auto decodeReference = [&] {
        for (int i = 0; i < 4; ++i)
            fullDecodes.push_back(timeMs([&] { QImageReader(files[size_t(i)]).read(); }));
    };
    decodeReference();
    // Kept, as the window keeps its thumbnails, so that each load reads into fresh memory as there.
    double loadSix = 0;
    std::vector<std::unique_ptr<TIPicture>> six;
    for (int i = 0; i < 6; ++i) {
        six.push_back(std::make_unique<TIPicture>());
        const std::string path = QFile::encodeName(files[size_t(i)]).toStdString();
        loadSix += timeMs([&] { six.back()->LoadFromFile(path); });
    }
    six.clear();

    QElapsedTimer clock;
    auto now = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    double firstPainted = -1, waitEnded = -1, loaded = -1;
    std::vector<double> loadTicks, steps;
    int stepsDecodedInPaint = 0, firstDecodedInPaint = 0;
    const toolkit::TGraphic* pending = nullptr; // the picture a step put up, not yet painted
    double stepStarted = 0;
    double lastProbe = -1, stallLoading = 0, stallAll = 0, stallAt = 0;

    clock.start();
    TMF window({QFile::encodeName(pictures.path()).toStdString()}, program.path().toStdString() + "/");
    window.setFixedSize(WindowSize); // before showing: the start-up decodes ahead for this size

    auto decodesOf = [](const toolkit::TGraphic* g) {
        auto* p = dynamic_cast<const TIPicture*>(g);
        return p && p->Decoder() ? p->Decoder()->DecodeCount() : 0;
    };
    PaintProbe probe(window.Image, clock);
    window.Image->installEventFilter(&probe);
    probe.OnPainted = [&](const toolkit::TGraphic* g, double ms, bool whole) {
        if (!whole || !window.ShownComplete()) return; // a stand-in while the decode runs is no picture
        if (firstPainted < 0) {
            firstPainted = ms;
            firstDecodedInPaint = decodesOf(g);
        } else if (g == pending) {
            steps.push_back(ms - stepStarted);
            stepsDecodedInPaint += decodesOf(g) > 0;
            pending = nullptr;
            if (int(steps.size()) >= Steps) app.quit();
        }
    };
    auto load = window.LoadTimer->OnTimer;
    window.LoadTimer->OnTimer = [&] {
        const double start = now();
        load();
        loadTicks.push_back(now() - start);
        if (!window.LoadTimer->Enabled() && loaded < 0) loaded = now();
    };
    auto step = window.ListStepper->OnTimer;
    window.ListStepper->OnTimer = [&] {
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
            if (loaded < 0) stallLoading = std::max(stallLoading, gap);
            if (gap > stallAll) stallAt = lastProbe;
            stallAll = std::max(stallAll, gap);
        }
        lastProbe = t;
    });
    stallProbe.start(10);
    QTimer::singleShot(5000 + Steps * 1000 * 2, &app, [&] { app.quit(); }); // a guard, never the measure
    window.show();
    if (!window.isHidden()) app.exec();
    decodeReference();

    const double decode = medianOf(fullDecodes);
    const double floor = 6 * 50 + loadSix;
    std::printf("window %dx%d, %d pictures of 24 MP (%s platform)\n", WindowSize.width(), WindowSize.height(),
                PictureCount, qPrintable(QGuiApplication::platformName()));
    std::printf("first picture painted      %8.1f ms  floor %7.1f ms (6 x 50 ms + six LoadFromFile %.1f ms)"
                "  ratio %.2f  goal <= 1.3%s\n",
                firstPainted, floor, loadSix, firstPainted / floor,
                firstDecodedInPaint ? "  (decoded in the paint)" : "  (bitmap decoded ahead)");
    double sixTicks = 0;
    for (size_t i = 0; i < loadTicks.size() && i < 6; ++i)
        sixTicks += loadTicks[i];
    std::printf("  start-up wait over at    %8.1f ms; the window's six load ticks took %.1f ms\n", waitEnded,
                sixTicks);
    std::printf("step latency (median)      %8.1f ms  full decode %7.1f ms  ratio %.3f  goal <= 1/4"
                "  (max %.1f ms, %zu steps, %d decoded in the paint)\n",
                medianOf(steps), decode, medianOf(steps) / decode,
                steps.empty() ? 0.0 : *std::max_element(steps.begin(), steps.end()), steps.size(),
                stepsDecodedInPaint);
    std::printf("longest stall while loading %7.1f ms  goal <= 100 ms  (loading over at %.0f ms; "
                "whole run %.1f ms, at %.0f ms)\n",
                stallLoading, loaded, stallAll, stallAt);
    const bool ok = firstPainted > 0 && int(steps.size()) >= Steps && loaded > 0;
    return ok ? 0 : 3;
}
