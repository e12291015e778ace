// Zooming and panning a 24 MP photo in the 640 x 480 window: the time of one repaint after each
// zoom step from x2 to x128 and after each pan step at x128 (how long the window is held), and the
// time until the picture is sharp (the finer decode has arrived and is painted), against a full
// decode of the file (QImageReader::read()), measured in the same run. Run bench/make_data.sh first.
#include "BenchSupport.h"
#include "MainU.h"
#include "ThumbnailList.h"
#include "Zooming.h"
#include "toolkit/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

using bench::medianOf;
using bench::timeMs;

namespace {

// From now until the shown picture is painted as it should be, the finer decode waited for.
double untilSharp(TMF& w, QCoreApplication& app) {
    return timeMs([&] {
        do {
            while (!w.List->Decodes()->Idle())
                app.processEvents(QEventLoop::WaitForMoreEvents);
            w.Image->repaint();
        } while (!w.Cache->LastPaintFinal());
    });
}

} // namespace

int main(int argc, char** argv) {
    bench::ownThumbnailCache();
    toolkit::Application app(argc, argv);
    const QString data = argc > 1 ? QString(argv[1]) : QStringLiteral(SORVEL_BENCH_DATA);
    const QString file = data + "/p24_1.jpg";
    if (!QFile::exists(file)) {
        std::fprintf(stderr, "no %s: run bench/make_data.sh first\n", qPrintable(file));
        return 1;
    }
    QTemporaryDir program;
    QFile ini(program.path() + "/Sorvel.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[Browsing]\nStartingSpeed=0\nPreloaded=0\n");
    ini.close();

    std::vector<double> full;
    for (int i = 0; i < 3; ++i)
        full.push_back(timeMs([&] {
            QImageReader r(file);
            r.setAutoTransform(true);
            (void)r.read();
        }));
    const double reference = medianOf(full);

    TMF w({file.toStdString()}, program.path().toStdString() + "/");
    w.show();
    while (!w.windowHandle() || !w.windowHandle()->isExposed())
        app.processEvents();
    const double fitted = untilSharp(w, app); // the fitted picture, decoded once
    std::printf("picture %d x %d, full decode %.1f ms, first fitted paint %.1f ms\n",
                w.Image->Picture.Width(), w.Image->Picture.Height(), reference, fitted);

    double worstZoom = 0, worstSharp = 0;
    auto step = [&] {
        const double ms = timeMs([&] { w.Image->repaint(); });
        const double sharp = ms + untilSharp(w, app);
        worstZoom = std::max(worstZoom, ms);
        worstSharp = std::max(worstSharp, sharp);
        std::printf("  x%-3d repaint %6.1f ms (%.3f of a full decode), sharp after %6.1f ms\n",
                    int(w.Zoom.Factor), ms, ms / reference, sharp);
    };
    w.MNzoomClick();
    step();
    while (w.Zoom.Factor < 128) {
        w.ZoomIn();
        step();
    }
    std::vector<double> pans, pansSharp;
    for (int i = 0; i < 40; ++i) {
        MoveImageHorz(*w.Image, w.ClientRect(), i % 20 < 10 ? -100 : 100);
        pans.push_back(timeMs([&] { w.Image->repaint(); }));
        pansSharp.push_back(pans.back() + untilSharp(w, app));
    }
    const double pan = medianOf(pans), worstPan = *std::max_element(pans.begin(), pans.end());
    std::printf("zoom step repaint, worst: %.1f ms = %.3f of a full decode (goal <= 50 ms); "
                "sharp after %.1f ms at worst\n",
                worstZoom, worstZoom / reference, worstSharp);
    std::printf("pan step repaint at x128: median %.1f ms, worst %.1f ms = %.3f of a full decode "
                "(goal <= 50 ms); sharp after %.1f ms at worst\n",
                pan, worstPan, worstPan / reference, *std::max_element(pansSharp.begin(), pansSharp.end()));
    return 0;
}
