// Speed and memory of pictures, each as a ratio against a straightforward reference measured in
// the same run: decode the whole file with QImageReader::read() and scale it smoothly to the
// target. Run bench/make_data.sh first; see bench/README.md.
#include "BenchSupport.h"
#include "Picture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>

using bench::medianOf;
using bench::timeMs;

namespace {

// The straightforward way: decode everything, then scale to fit the target.
QImage reference(const QString& file, QSize target) {
    QImageReader reader(file);
    // Applies the orientation stored in the file, so a turned photo is scaled with its sides the
    // right way round; the cost counts in the reference time.
    reader.setAutoTransform(true);
    QImage full = reader.read();
    return full.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Largest rectangle of the picture's shape inside view, centred. A 6000x4000 picture in 1920x1080
// is limited by the height: 1620x1080 at x = (1920 - 1620) / 2 = 150, y = 0.
QRect fitted(const TIPicture& p, QSize view) {
    QSize s = QSize(p.Width(), p.Height()).scaled(view, Qt::KeepAspectRatio);
    return QRect(QPoint((view.width() - s.width()) / 2, (view.height() - s.height()) / 2), s);
}

long residentKB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    // The second field of statm counts pages, not bytes: with 4096-byte pages the factor is 4, so
    // 1000 pages give 4000 KB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Bytes that malloc has handed out and not had back, large blocks included.
qint64 heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// Prints the ratio both ways: 2 ms against 100 ms reads 1/50.0 (0.020). The goal is only text
// beside it; nothing is compared.
void report(const char* what, double ours, double ref, const char* goal) {
    std::printf("%-44s %9.2f ms  reference %9.2f ms  ratio 1/%-6.1f (%.3f)  goal %s\n", what, ours, ref,
                ref / ours, ours / ref, goal);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SORVEL_BENCH_DATA);
    const QStringList big = QDir(folder).entryList({"p24_*.jpg"}, QDir::Files, QDir::Name);
    const QStringList mid = QDir(folder).entryList({"p12_*.jpg"}, QDir::Files, QDir::Name);
    // Only the 24 MP set is required: the memory test takes an index modulo its size, which must
    // not be zero. An empty 12 MP set is skipped later.
    if (big.isEmpty()) {
        std::fprintf(stderr, "no p24_*.jpg in %s: run bench/make_data.sh\n", qPrintable(folder));
        return 1;
    }
    const QSize cell(116, 78), view(1920, 1080), window(640, 480);

    // First, before the timings leave freed memory behind: memory held by 200 thumbnails of 24 MP pictures,
    // loaded and drawn into their cells.
    const int count = 200;
    std::vector<std::unique_ptr<TIPicture>> thumbnails;
    qint64 fileBytes = 0;
    // Gives free heap pages back to the system first; otherwise the thumbnails could fill pages
    // already counted as resident and seem to cost less.
    malloc_trim(0);
    const long before = residentKB();
    const qint64 heapBefore = heapInUse();
    // Allocated after both starting readings, so its 116 x 78 x 4 bytes, about 35 KB, count once
    // in the result: under 0.2 KB per thumbnail.
    QImage cellImage(cell, QImage::Format_RGB32);
    QPainter cellPainter(&cellImage);
    for (int i = 0; i < count; ++i) {
        const QString path = folder + '/' + big[i % big.size()];
        auto p = std::make_unique<TIPicture>();
        p->LoadFromFile(QFile::encodeName(path).toStdString());
        // Drawn before the final readings, so that whatever a picture keeps from drawing is
        // counted too.
        p->Draw(cellPainter, fitted(*p, cell));
        // Added for each thumbnail, even when the modulo brings the same file round again, to
        // match a goal set per thumbnail.
        fileBytes += QFileInfo(path).size();
        thumbnails.push_back(std::move(p));
    }
    // Both readings must come before thumbnails.clear(), while all the pictures are still alive.
    const long residentHeld = residentKB() - before;
    const double heapHeld = double(heapInUse() - heapBefore) / 1024;
    const double files = fileBytes / 1024.0;
    std::printf(
        "memory: %d thumbnails of 24 MP, files %.0f KB in all; goal <= files + 64 KB each = %.0f KB\n", count,
        files, files + 64.0 * count);
    std::printf("  heap in use %.0f KB (%.1f KB per thumbnail above the files); resident %ld KB (%.1f KB)\n",
                heapHeld, (heapHeld - files) / count, residentHeld, (residentHeld - files) / count);
    thumbnails.clear();

    const int rounds = 5;

    for (const auto& [label, files] : {std::pair{"24 MP", big}, std::pair{"12 MP", mid}}) {
        if (files.isEmpty()) continue;
        std::vector<double> load, loadRef, thumb, thumbRef, screen, screenRef;
        for (int r = 0; r < rounds; ++r)
            for (const QString& name : files) {
                const QString path = folder + '/' + name;
                const std::string bytesPath = QFile::encodeName(path).toStdString();
                // The references run first and read the whole file, so LoadFromFile then normally
                // finds it in the page cache and is not charged for the disk.
                loadRef.push_back(timeMs([&] { reference(path, window); }));
                thumbRef.push_back(timeMs([&] { reference(path, cell); }));
                screenRef.push_back(timeMs([&] { reference(path, view); }));

                TIPicture p;
                load.push_back(timeMs([&] { p.LoadFromFile(bytesPath); }));
                // Stops with a code of its own, since drawing an empty picture would give
                // meaningless times.
                if (p.Empty()) return 2;
                QImage cellImage(cell, QImage::Format_RGB32);
                // Declared after its image, so it is destroyed first, as Qt requires of a painter
                // and its device.
                QPainter cellPainter(&cellImage);
                thumb.push_back(timeMs([&] { p.Draw(cellPainter, fitted(p, cell)); }));
                // A separate object, so the large draw is the first one made through it; Assign
                // stays outside the timing.
                TIPicture shown;
                shown.Assign(&p);
                QImage viewImage(view, QImage::Format_RGB32);
                QPainter viewPainter(&viewImage);
                screen.push_back(timeMs([&] { shown.Draw(viewPainter, fitted(shown, view)); }));
            }
        std::printf("%s (%lld files x %d rounds, medians)\n", label, qint64(files.size()), rounds);
        report("LoadFromFile (reference: 640x480 view)", medianOf(load), medianOf(loadRef), "<= 1/50");
        report("first Draw into a 116x78 cell", medianOf(thumb), medianOf(thumbRef), "<= 1/2");
        report("first Draw into a 1920x1080 view", medianOf(screen), medianOf(screenRef), "<= 0.7");
    }

    return 0;
}
