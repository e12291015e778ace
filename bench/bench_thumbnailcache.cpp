// The desktop's shared thumbnail cache on a second start: the real window on 2,000 photo-like
// 24 MP pictures without EXIF thumbnails, the cache at its built-in setting (on), run twice on one empty
// cache, each start in a process of its own (after a start with the cache off, for reference). Each start
// waits until every picture is loaded, then opens the side menu and times its visible cells filled in, then
// pages the strip to its end, each page once its cells are filled in. The first start decodes every cell from
// its picture and writes its thumbnail; the second draws them from the cache. Resident memory beside every
// figure. Run bench/make_data.sh first; see bench/README.md.
#include "BenchSupport.h"
#include "MainU.h"
#include "ThumbnailList.h"
#include "toolkit/Application.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

const int PictureCount = 2000;
const QSize WindowSize(1920, 1080);

void spinUntil(QCoreApplication& app, const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
}

bool visibleCellsFilled(TMF& w) {
    for (int row = 0; row < w.List->Count(); ++row) {
        if (!w.List->ItemRect(row).intersects(w.List->viewport()->rect())) continue;
        const engine::PictureDecoder* d = w.List->Thumbnails()->Items(row)->Picture()->Decoder();
        if (d && d->CachedBitmap().isNull()) return false;
    }
    return true;
}

// One start of the window on the folder; prints its figures.
int start(QCoreApplication& app, const QString& pictures, const QString& program, const char* label) {
    QElapsedTimer clock;
    clock.start();
    TMF w({QFile::encodeName(pictures).toStdString()}, QFile::encodeName(program).toStdString() + "/");
    w.setFixedSize(WindowSize);
    w.show();
    spinUntil(
        app, [&] { return !w.LoadTimer->Enabled() && w.List->Count() == PictureCount; }, 600000);
    spinUntil(
        app, [&] { return w.List->Decodes()->Idle() && w.Cache->FittedCached(); }, 30000);
    const double loaded = clock.elapsed() / 1000.0;
    const long loadedKB = bench::statusKB("VmRSS");

    // The menu: from Backspace to the paint that shows every visible cell with its picture.
    double filledAt = -1;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QElapsedTimer menu;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (filledAt < 0 && visibleCellsFilled(w) && w.List->Decodes()->Idle())
            filledAt = double(menu.nsecsElapsed()) / 1e6;
    });
    menu.start();
    w.FormKeyDown(8); // Backspace
    poll.start(1);
    spinUntil(
        app, [&] { return filledAt >= 0; }, 60000);
    int visible = 0;
    for (int row = 0; row < w.List->Count(); ++row)
        visible += w.List->ItemRect(row).intersects(w.List->viewport()->rect());
    const long menuKB = bench::statusKB("VmRSS");

    // The strip paged to its end, each page once its cells are filled in.
    QElapsedTimer scroll;
    scroll.start();
    QScrollBar* bar = w.List->verticalScrollBar();
    int pages = 0;
    while (bar->value() < bar->maximum()) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        ++pages;
        w.List->viewport()->repaint();
        spinUntil(
            app, [&] { return visibleCellsFilled(w) && w.List->Decodes()->Idle(); }, 60000);
    }
    const double scrolled = scroll.elapsed() / 1000.0;
    poll.stop();
    w.close();

    std::printf("== %s\n", label);
    std::printf("all %d loaded after %.1f s (resident %ld KB)\n", PictureCount, loaded, loadedKB);
    std::printf("menu: %d visible cells filled in %.1f ms (resident %ld KB)\n", visible, filledAt, menuKB);
    std::printf(
        "strip paged to its end: %d pages, every cell filled in, in %.1f s (resident %ld KB, peak %ld KB)\n",
        pages, scrolled, bench::statusKB("VmRSS"), bench::statusKB("VmHWM"));
    std::fflush(stdout);
    return 0;
}

qint64 bytesBelow(const QString& folder, int* files) {
    qint64 bytes = 0;
    *files = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        bytes += QFileInfo(it.next()).size();
        ++*files;
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    // A start of its own: bench_thumbnailcache --start <pictures> <program folder> <label>
    if (argc == 5 && QByteArray(argv[1]) == "--start") {
        toolkit::Application app(argc, argv);
        toolkit::setErrorBox(
            [](const std::string& text) { std::fprintf(stderr, "error box: %s\n", text.c_str()); });
        return start(app, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), argv[4]);
    }
    QCoreApplication app(argc, argv);
    const QString data = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SORVEL_BENCH_DATA);
    const QStringList big = QDir(data).entryList({"p24_*.jpg"}, QDir::Files, QDir::Name);
    if (big.isEmpty()) {
        std::fprintf(stderr, "no p24_*.jpg in %s: run bench/make_data.sh\n", qPrintable(data));
        return 1;
    }
    // Hard links (copies where links fail): every name is a file of its own to the viewer and to
    // the cache, which names thumbnails by path.
    QTemporaryDir pictures, program, cache;
    for (int i = 0; i < PictureCount; ++i) {
        const QString from = data + '/' + big[i % big.size()];
        const QString to = pictures.path() + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 &&
            !QFile::copy(from, to))
            return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache.path());
    std::printf("load average %.2f at the start\n", bench::loadAverage());
    // The cache switched off first, for reference: what the strip costs without it.
    for (const char* label : {"reference: the cache switched off", "first start: an empty cache",
                              "second start: the thumbnails of the first"}) {
        QFile ini(program.path() + "/Sorvel.ini");
        if (!ini.open(QIODevice::WriteOnly)) return 1;
        ini.write(label[0] == 'r' ? "[Browsing]\r\nStartingSpeed=0\r\nThumbnailCache=0\r\n"
                                  : "[Browsing]\r\nStartingSpeed=0\r\n");
        ini.close();
        QProcess one;
        one.setProcessEnvironment(env);
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(QCoreApplication::applicationFilePath(),
                  {"--start", pictures.path(), program.path(), QString::fromLatin1(label)});
        if (!one.waitForFinished(-1) || one.exitCode() != 0) return 1;
        int files = 0;
        const qint64 bytes = bytesBelow(cache.path(), &files);
        std::printf("cache: %d files, %lld KB; load average %.2f\n", files, bytes / 1024,
                    bench::loadAverage());
        std::fflush(stdout);
    }
    return 0;
}
