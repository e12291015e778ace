// The picture decoder: decoding at the size shown, only the visible part of a zoomed picture,
// EXIF orientation in partial decodes, the kept bitmap, and decoding ahead on another thread.
#include "PictureHelpers.h"
#include "toolkit/PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include <QWidget>
#include <thread>

using namespace testpics;
using toolkit::PictureDecoder;

namespace {

std::unique_ptr<PictureDecoder> open(const QByteArray& bytes) {
    return PictureDecoder::Open(bytes, bytes.size());
}

// Qt's own upright decode of the whole picture: what every partial decode must agree with.
QImage uprightReference(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

qint64 pixels(const QImage& image) {
    return qint64(image.width()) * image.height();
}

// A widget that draws a decoder over its whole rectangle, as the image control does.
class Canvas : public QWidget {
public:
    Canvas(QWidget* parent, PictureDecoder* decoder) : QWidget(parent), decoder(decoder) {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        decoder->Draw(p, QRectF(rect()));
    }
    PictureDecoder* decoder;
};

} // namespace

class TestPictureDecoder : public QObject {
    Q_OBJECT

private slots:
    void headerOnly();
    void zoomedPartFollowsOrientation_data();
    void zoomedPartFollowsOrientation();
    void zoomedWidgetDecodesOnlyWhatTheWindowShows();
    void thumbnailKeepsOnlyItsOwnSize();
    void thumbnailBitmapsShareABudget();
    void decodeAheadOnAnotherThread();
};

void TestPictureDecoder::headerOnly() {
    const QByteArray bytes = jpeg(quadrants(400, 300));
    auto d = open(bytes);
    QVERIFY(d);
    QCOMPARE(d->Size(), QSize(400, 300));
    QCOMPARE(d->DecodeCount(), 0);
    QVERIFY(d->CachedBitmap().isNull());
    QCOMPARE(QImageReader::allocationLimit(), toolkit::ImageAllocationLimitMB);
    // Told a shorter length, the decoder sees only that much.
    QVERIFY(!PictureDecoder::Open(bytes, 3));
}

void TestPictureDecoder::zoomedPartFollowsOrientation_data() {
    QTest::addColumn<int>("orientation");
    for (int o = 1; o <= 8; ++o)
        QTest::addRow("orientation %d", o) << o;
}

// Each corner of the picture zoomed far in: the partial decode must show what Qt's own upright
// decode shows there, whatever the EXIF orientation.
void TestPictureDecoder::zoomedPartFollowsOrientation() {
    QFETCH(int, orientation);
    const QByteArray bytes = withOrientation(jpeg(quadrants(2400, 1200)), orientation);
    const QImage reference = uprightReference(bytes);
    auto d = open(bytes);
    QVERIFY(d);
    QCOMPARE(d->Size(), reference.size());

    const QSize view(64, 48);
    const int zoom = 20;
    const QSize big = d->Size() * zoom;
    const QPoint corners[] = {{0, 0},
                              {big.width() - view.width(), 0},
                              {0, big.height() - view.height()},
                              {big.width() - view.width(), big.height() - view.height()}};
    for (QPoint corner : corners) {
        QImage image(view, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        d->Draw(p, QRectF(QPointF(-corner), QSizeF(big)));
        p.end();
        const QPoint inPicture((corner.x() + view.width() / 2) / zoom,
                               (corner.y() + view.height() / 2) / zoom);
        QVERIFY2(near(image.pixel(view.width() / 2, view.height() / 2), reference.pixelColor(inPicture)),
                 qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
        QVERIFY(d->CachedSource().width() < d->Size().width() / 4);
    }
}

void TestPictureDecoder::zoomedWidgetDecodesOnlyWhatTheWindowShows() {
    const QByteArray bytes = jpeg(quadrants(3000, 2000));
    auto d = open(bytes);
    QWidget window;
    window.resize(640, 480);
    // x128 over the fitted 640 x 427, with the centre of the top-right quadrant in view.
    const QSize big(640 * 128, 427 * 128);
    Canvas canvas(&window, d.get());
    canvas.setGeometry(-big.width() * 3 / 4 + 320, -big.height() / 4 + 240, big.width(), big.height());
    const QImage shot = window.grab().toImage();
    QVERIFY(near(shot.pixel(320, 240), Qt::blue));
    QCOMPARE(d->DecodeCount(), 1);
    QVERIFY(pixels(d->CachedBitmap()) <= 4 * 640 * 480);
    QVERIFY(d->CachedSource().width() < 100);
}

void TestPictureDecoder::thumbnailKeepsOnlyItsOwnSize() {
    auto d = open(jpeg(quadrants(2000, 1500)));
    QImage cell(116, 87, QImage::Format_RGB32);
    for (int i = 0; i < 2; ++i) {
        QPainter p(&cell);
        d->Draw(p, QRectF(cell.rect()));
    }
    QCOMPARE(d->CachedBitmap().size(), QSize(116, 87));
    QCOMPARE(d->DecodeCount(), 1); // the second paint used the kept bitmap
    QVERIFY(near(cell.pixel(20, 20), Qt::red));
    QVERIFY(near(cell.pixel(100, 70), Qt::yellow));
}

// Thumbnail-sized kept bitmaps of all decoders share one budget: past it the least recently drawn
// one goes, and its next paint decodes again. A view-sized bitmap is not counted.
void TestPictureDecoder::thumbnailBitmapsShareABudget() {
    const QByteArray bytes = jpeg(quadrants(256, 256));
    const int fit = int(toolkit::ThumbnailBitmapBudget / toolkit::ThumbnailBitmapMax);
    std::vector<std::unique_ptr<PictureDecoder>> cells;
    auto prime = [&](PictureDecoder* d, QSize size) {
        const toolkit::DecodeJob job = d->JobFor(size);
        d->Prime(job, QImage(job.Size, QImage::Format_RGB32));
    };
    auto view = open(jpeg(quadrants(1024, 1024)));
    prime(view.get(), QSize(1024, 1024)); // larger than a thumbnail: 4 MB
    for (int i = 0; i < fit; ++i) {
        cells.push_back(open(bytes));
        prime(cells.back().get(), QSize(256, 256)); // 256 KB each
    }
    QVERIFY(!cells.front()->CachedBitmap().isNull());
    QImage cell(256, 256, QImage::Format_RGB32);
    {
        QPainter p(&cell);
        cells.front()->Draw(p, QRectF(cell.rect())); // drawn again: now the most recent
    }
    QCOMPARE(cells.front()->DecodeCount(), 0);
    cells.push_back(open(bytes));
    prime(cells.back().get(), QSize(256, 256));
    QVERIFY(!cells.front()->CachedBitmap().isNull());
    QVERIFY(cells[1]->CachedBitmap().isNull()); // the least recently drawn went
    QVERIFY(!cells.back()->CachedBitmap().isNull());
    QVERIFY(!view->CachedBitmap().isNull());
    {
        QPainter p(&cell);
        cells[1]->Draw(p, QRectF(cell.rect()));
    }
    QCOMPARE(cells[1]->DecodeCount(), 1);
    QVERIFY(near(cell.pixel(200, 200), Qt::yellow));
}

void TestPictureDecoder::decodeAheadOnAnotherThread() {
    auto d = open(jpeg(quadrants(1600, 1200)));
    const toolkit::DecodeJob job = d->JobFor(QSize(640, 480));
    QCOMPARE(job.Size, QSize(640, 480));
    QImage bitmap;
    std::thread worker([&] { bitmap = job.Run(); });
    worker.join();
    QCOMPARE(bitmap.size(), QSize(640, 480));
    d->Prime(job, bitmap);

    QImage view(640, 480, QImage::Format_RGB32);
    QPainter p(&view);
    d->Draw(p, QRectF(view.rect()));
    p.end();
    QCOMPARE(d->DecodeCount(), 0);
    QVERIFY(near(view.pixel(600, 50), Qt::blue));
}

QTEST_MAIN(TestPictureDecoder)
#include "tst_picturedecoder.moc"
