// The memory of the whole viewer: the real window, 1920 x 1080, on N hard links of photo-like 24 MP
// pictures (100 by default), 15 steps forward and 15 back, zoom in and out, then the side menu
// opened and its strip paged to its end. After each stage it prints the resident size and what each
// holder keeps, and the step and menu timings beside them, so that a saving that costs speed shows
// in the same run. See bench/README.md.
// usage: bench_memory [count] [PictureMemory in MB, or - for the built-in value] [data folder]
#include "BenchSupport.h"
#include "MainU.h"
#include "WindowSupport.h"
#include "engine/ByteStore.h"
#include "engine/Heap.h"
#include "engine/PictureDecoder.h"
#include "toolkit/Application.h"

#include <QFile>
#include <QImageReader>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using bench::medianOf;
using bench::spinFor;
using bench::spinUntil;

namespace {

const int Steps = 15;
const QSize WindowSize(1920, 1080);

// What the process holds, in bytes, and who holds it.
struct Holders {
    qint64 Rss = 0, Peak = 0;
    qint64 Store = 0;                                            // the byte store's files
    qint64 Current = 0, Neighbours = 0, Preview = 0, Zoomed = 0; // the picture area's bitmaps
    qint64 Cells = 0;                                            // the strip's thumbnail bitmaps
    qint64 Decoding = 0;                                         // decodes running, their buffers
    qint64 HeapUsed = 0, HeapFree = 0; // malloc: in use, and kept beyond that (engine::heapUse)
    qint64 Rest() const {
        return Rss - Store - Current - Neighbours - Preview - Zoomed - Cells - Decoding - HeapFree;
    }
};

Holders measure(const TMF* w) {
    Holders h;
    h.Rss = bench::statusKB("VmRSS") << 10;
    h.Peak = bench::statusKB("VmHWM") << 10;
    h.Store = engine::TByteStore::Instance().HeldBytes();
    const TBrowseCache::TBitmapBytes b = w ? w->Cache->BitmapBytes() : TBrowseCache::TBitmapBytes();
    h.Current = b.Current;
    h.Neighbours = b.Neighbours;
    h.Preview = b.Preview + b.OnScreen;
    h.Zoomed = b.Zoomed;
    h.Cells = engine::PictureDecoder::KeptThumbnailBytes();
    h.Decoding = engine::PictureDecoder::DecodingBytes();
    const engine::HeapUse heap = engine::heapUse();
    h.HeapUsed = heap.Used;
    h.HeapFree = heap.Kept;
    return h;
}

void printHeader() {
    std::printf("%-22s %7s %7s | %7s %7s %7s %7s %7s %7s %7s | %7s %7s %7s\n", "stage (MB)", "RSS", "peak",
                "store", "shown", "neighb", "preview", "zoom", "cells", "decode", "heap", "h.free", "rest");
}

void print(const char* stage, const Holders& h) {
    auto mb = [](qint64 bytes) { return double(bytes) / (1 << 20); };
    std::printf("%-22s %7.1f %7.1f | %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f | %7.1f %7.1f %7.1f\n", stage,
                mb(h.Rss), mb(h.Peak), mb(h.Store), mb(h.Current), mb(h.Neighbours), mb(h.Preview),
                mb(h.Zoomed), mb(h.Cells), mb(h.Decoding), mb(h.HeapUsed), mb(h.HeapFree), mb(h.Rest()));
    std::fflush(stdout);
}

int run(QCoreApplication& app, const QString& data, int count, const QByteArray& pictureMemory) {
    QTemporaryDir pictures, program;
    QStringList files;
    if (!bench::linkPictures(data, "p24_*.jpg", pictures.path(), count, files)) {
        std::fprintf(stderr, "no p24_*.jpg in %s: run bench/make_data.sh\n", qPrintable(data));
        return 1;
    }
    QFile ini(program.path() + "/Sorvel.ini");
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write("[Browsing]\r\nStartingSpeed=0\r\n");
    if (pictureMemory != "-") ini.write("PictureMemory=" + pictureMemory + "\r\n");
    ini.close();

    std::printf("== %d pictures of 24 MP (%.1f MB each), window %dx%d (%s platform), load %.2f\n", count,
                double(QFile(files[0]).size()) / (1 << 20), WindowSize.width(), WindowSize.height(),
                qPrintable(QGuiApplication::platformName()), bench::loadAverage());
    printHeader();
    print("before the window", measure(nullptr));

    QElapsedTimer clock;
    clock.start();
    auto now = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    auto w = std::make_unique<TMF>(std::vector<std::string>{QFile::encodeName(pictures.path()).toStdString()},
                                   program.path().toStdString() + "/");
    w->setFixedSize(WindowSize);

    // The holders at the highest resident size seen, sampled every 20 ms of the event loop.
    Holders peak;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const Holders h = measure(w.get());
        if (h.Rss > peak.Rss) peak = h;
    });
    sampler.start(20);
    auto stage = [&](const char* name) {
        Holders h = measure(w.get());
        if (h.Rss > peak.Rss) peak = h;
        print(name, h);
    };

    // Paints of the picture whole (not a stand-in), and the strip's first paint.
    bench::PaintProbe paints;
    const toolkit::TGraphic* pending = nullptr;
    double pictureAt = -1, stripFirstPaint = -1;
    bool watchStrip = false;
    paints.OnPainted = [&](QObject* painted) {
        if (painted == w->Image && pending && w->Image->Picture.Graphic() == pending &&
            w->Cache->LastPaintFinal()) {
            pictureAt = now();
            pending = nullptr;
        } else if (painted == w->List->viewport() && watchStrip && stripFirstPaint < 0) {
            stripFirstPaint = now();
        }
    };
    paints.Direct = w->Image;
    w->Image->installEventFilter(&paints);
    w->List->viewport()->installEventFilter(&paints);

    w->show();
    spinUntil(
        app, [&] { return !w->LoadTimer->Enabled() && w->List->Count() == count; }, 200 * count + 60000);
    spinUntil(app, [&] { return w->List->Decodes()->Idle() && w->Cache->FittedCached(); });
    spinFor(app, 200);
    const double loadedAt = now();
    stage("loaded, first shown");

    // Steps, one a second as a user makes them; each from the step to the paint of its picture.
    auto steps = [&](void (TMF::*step)()) {
        std::vector<double> v;
        for (int i = 0; i < Steps; ++i) {
            const double start = now();
            (w.get()->*step)();
            pending = w->Image->Picture.Graphic();
            pictureAt = -1;
            spinUntil(app, [&] { return pictureAt >= 0; });
            v.push_back(pictureAt - start);
            spinUntil(app, [&] { return w->List->Decodes()->Idle(); });
            spinFor(app, 50);
        }
        return v;
    };
    const std::vector<double> forward = steps(&TMF::DoTimer);
    stage("15 steps forward");
    const std::vector<double> back = steps(&TMF::BackTimer);
    stage("15 steps back");

    // Zoom mode, in to 8 times the fitted size, then out of it.
    w->MNzoomClick();
    for (int i = 0; i < 3; ++i) {
        if (i) w->ZoomIn();
        w->Image->repaint();
        spinUntil(app, [&] { return w->List->Decodes()->Idle() && w->Cache->LastPaintFinal(); });
    }
    stage("zoomed in to 8 x");
    w->MNzoomClick();
    spinUntil(app, [&] { return w->List->Decodes()->Idle(); });
    spinFor(app, 100);
    stage("zoom ended");

    // The side menu, then its strip paged to the end, a page every 150 ms.
    watchStrip = true;
    const double menuKey = now();
    w->FormKeyDown(8); // Backspace
    spinUntil(app, [&] { return stripFirstPaint >= 0 && w->List->Decodes()->Idle(); });
    watchStrip = false;
    stage("menu open");
    const double scrollStart = now();
    QScrollBar* bar = w->List->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        spinFor(app, 150);
    }
    spinUntil(app, [&] { return w->List->Decodes()->Idle(); });
    const double scrollMs = now() - scrollStart;
    stage("strip at its end");
    w->FormKeyDown(8);
    spinUntil(app, [&] { return w->List->Decodes()->Idle(); });
    spinFor(app, 300);
    stage("menu closed");
    sampler.stop();
    print("peak (holders then)", peak);
    const double totalS = (now() - loadedAt) / 1000;
    w.reset();

    // The reference, after the window so that its full-size bitmaps leave no trace above.
    std::vector<double> full;
    for (int i = 0; i < 4; ++i)
        full.push_back(bench::timeMs([&] { QImageReader(files[i]).read(); }));
    const double fullMs = medianOf(full);
    std::printf("full decode %.1f ms; next step median %.1f ms (ratio %.3f, max %.1f); back step median "
                "%.1f ms (ratio %.3f, max %.1f); goal <= 0.25\n",
                fullMs, medianOf(forward), medianOf(forward) / fullMs,
                *std::max_element(forward.begin(), forward.end()), medianOf(back), medianOf(back) / fullMs,
                *std::max_element(back.begin(), back.end()));
    std::printf("menu first paint %.1f ms (goal <= 100); strip paged to its end in %.0f ms; %.0f s from "
                "loaded to closed; byte store: budget %.0f MB, %lld files let go, %lld read again; load "
                "%.2f\n",
                stripFirstPaint - menuKey, scrollMs, totalS,
                double(engine::TByteStore::Instance().Budget()) / (1 << 20),
                (long long)engine::TByteStore::Instance().LetGoCount(),
                (long long)engine::TByteStore::Instance().RereadCount(), bench::loadAverage());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::ownThumbnailCache();
    toolkit::Application app(argc, argv);
    toolkit::setErrorBox(
        [](const std::string& text) { std::fprintf(stderr, "error box: %s\n", text.c_str()); });
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const QByteArray pictureMemory = argc > 2 ? QByteArray(argv[2]) : QByteArray("-");
    const QString data = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(SORVEL_BENCH_DATA);
    return run(app, data, count, pictureMemory);
}
