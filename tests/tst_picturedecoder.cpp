// The picture decoder: decoding at the size shown, only the visible part of a zoomed picture,
// EXIF orientation in partial decodes, the kept bitmap, decoding ahead on another thread, drawing
// without decoding, and the camera's own thumbnail.
#include "PictureHelpers.h"
#include "engine/PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>
#include <QWidget>
#include <thread>

using namespace testpics;
using engine::PictureDecoder;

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

// Bytes of `image` as Qt writes them in `format`.
QByteArray written(const QImage& image, const char* format,
                   QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    return writer.write(image) ? bytes : QByteArray();
}

// An uncompressed 24-bit Targa of version 2, bottom row first, which Qt reads but does not write.
QByteArray targa(const QImage& image) {
    QByteArray bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(image.width() & 0xFF), bytes[13] = char(image.width() >> 8);
    bytes[14] = char(image.height() & 0xFF), bytes[15] = char(image.height() >> 8);
    bytes[16] = 24;
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            bytes += char(qBlue(c)), bytes += char(qGreen(c)), bytes += char(qRed(c));
        }
    return bytes + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
}

// The colour at `at` of a `canvas` onto which the whole picture was drawn over `target`.
QRgb drawnAt(PictureDecoder* d, QSize canvas, const QRect& target, QPoint at) {
    QImage image(canvas, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    d->Draw(p, QRectF(target));
    p.end();
    return image.pixel(at);
}

} // namespace

class TestPictureDecoder : public QObject {
    Q_OBJECT

private slots:
    void headerOnly();
    void zoomedPartFollowsOrientation_data();
    void zoomedPartFollowsOrientation();
    void zoomedWidgetDecodesOnlyWhatTheWindowShows();
    void thumbnailKeepsOnlyItsOwnSize();
    void keptOnlyNeverDecodes();
    void cameraThumbnail_data();
    void cameraThumbnail();
    void malformedExifBlocks();
    void thumbnailBitmapsShareABudget();
    void decodeAheadOnAnotherThread();
    void everyKindQtReads_data();
    void everyKindQtReads();
    void tiffOrientation();
};

void TestPictureDecoder::headerOnly() {
    const QByteArray bytes = jpeg(quadrants(400, 300));
    auto d = open(bytes);
    QVERIFY(d);
    QCOMPARE(d->Size(), QSize(400, 300));
    QCOMPARE(d->DecodeCount(), 0);
    QVERIFY(d->CachedBitmap().isNull());
    QCOMPARE(QImageReader::allocationLimit(), engine::ImageAllocationLimitMB);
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
    const int fit = int(engine::ThumbnailBitmapBudget / engine::ThumbnailBitmapMax);
    std::vector<std::unique_ptr<PictureDecoder>> cells;
    auto prime = [&](PictureDecoder* d, QSize size) {
        const engine::DecodeJob job = d->JobFor(size);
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
    const engine::DecodeJob job = d->JobFor(QSize(640, 480));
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

// Without decoding, a paint draws the bitmap of another size scaled and asks for the decode once,
// however often it paints before the decode arrives; a decode that failed is not asked for again.
void TestPictureDecoder::keptOnlyNeverDecodes() {
    auto d = open(jpeg(quadrants(1200, 900)));
    using Mode = PictureDecoder::DrawMode;
    QImage view(400, 300, QImage::Format_RGB32);
    view.fill(Qt::black);
    engine::DecodeJob wanted;
    {
        QPainter p(&view);
        QVERIFY(!d->Draw(p, QRectF(view.rect()), Mode::KeptOnly, &wanted));
        QVERIFY(!d->Draw(p, QRectF(view.rect()), Mode::KeptOnly, &wanted));
    }
    QCOMPARE(d->DecodeCount(), 1);
    QCOMPARE(wanted.Size, QSize(400, 300));
    QCOMPARE(view.pixelColor(100, 75), QColor(Qt::black)); // nothing to stand in yet
    d->Prime(wanted, wanted.Run());

    // Twice the size: the 400 x 300 bitmap stands in, scaled, and the finer decode is asked for.
    QImage big(800, 600, QImage::Format_RGB32);
    big.fill(Qt::black);
    {
        QPainter p(&big);
        QVERIFY(!d->Draw(p, QRectF(big.rect()), Mode::KeptOnly, &wanted));
    }
    QVERIFY(near(big.pixel(200, 150), Qt::red));
    QVERIFY(near(big.pixel(600, 450), Qt::yellow));
    QCOMPARE(wanted.Size, QSize(800, 600));
    QCOMPARE(d->DecodeCount(), 2);
    d->Prime(wanted, QImage()); // failed
    QPainter p(&big);
    QVERIFY(!d->Draw(p, QRectF(big.rect()), Mode::KeptOnly, &wanted));
    QVERIFY(wanted.IsNull());
    QCOMPARE(d->DecodeCount(), 2);
}

// The cell is drawn from the camera's thumbnail only when it has the pixels the cell needs and the
// picture's proportions to within a pixel, turned as the picture is.
void TestPictureDecoder::cameraThumbnail_data() {
    QTest::addColumn<QSize>("thumbnail");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<bool>("used");
    QTest::newRow("160 x 107 for a 116 x 77 cell") << QSize(160, 107) << 0 << QSize(116, 77) << true;
    QTest::newRow("exactly the cell's size") << QSize(116, 77) << 0 << QSize(116, 77) << true;
    QTest::newRow("smaller than the cell") << QSize(96, 64) << 0 << QSize(116, 77) << false;
    QTest::newRow("4:3 thumbnail of a 3:2 photo") << QSize(160, 120) << 0 << QSize(116, 77) << false;
    QTest::newRow("a pixel off") << QSize(160, 106) << 0 << QSize(116, 77) << true;
    QTest::newRow("two pixels off") << QSize(160, 109) << 0 << QSize(116, 77) << false;
    QTest::newRow("turned a quarter with the picture") << QSize(160, 107) << 6 << QSize(51, 77) << true;
    QTest::newRow("a view larger than the thumbnail") << QSize(160, 107) << 0 << QSize(640, 427) << false;
}

void TestPictureDecoder::cameraThumbnail() {
    QFETCH(QSize, thumbnail);
    QFETCH(int, orientation);
    QFETCH(QSize, target);
    QFETCH(bool, used);
    // The picture is red, its thumbnail has the quadrants: what is drawn tells where it came from.
    QByteArray picture = jpeg(solid(1200, 800, Qt::red));
    const QByteArray thumb = jpeg(quadrants(thumbnail.width(), thumbnail.height()));
    auto d = open(withExifThumbnail(picture, thumb, orientation));
    QVERIFY(d);
    QCOMPARE(d->ExifThumbnailSize(), orientation == 6 ? thumbnail.transposed() : thumbnail);
    const engine::DecodeJob job = d->JobFor(target);
    QCOMPARE(job.Size, target);
    QCOMPARE(!job.Thumbnail.isEmpty(), used);
    const QImage bitmap = job.Run();
    QCOMPARE(bitmap.size(), target);
    if (!used) {
        QVERIFY(near(bitmap.pixel(5, 5), Qt::red));
        return;
    }
    // Orientation 6 turns the stored picture a quarter clockwise: its lower left comes to the top.
    QVERIFY(near(bitmap.pixel(3, 3), orientation == 6 ? Qt::green : Qt::red));
    QVERIFY(near(bitmap.pixel(target.width() - 4, target.height() - 4),
                 orientation == 6 ? Qt::blue : Qt::yellow));
}

// Blocks that lie about their offsets or are cut short give no thumbnail, and the picture is drawn
// from the file.
void TestPictureDecoder::malformedExifBlocks() {
    const QByteArray picture = jpeg(solid(300, 200, Qt::red));
    const QByteArray good = withExifThumbnail(picture, jpeg(solid(150, 100, Qt::blue)));
    QVERIFY(!engine::exifThumbnail(good).isEmpty());
    const int tiff = int(good.indexOf("MM"));
    for (int at : {tiff + 4, tiff + 10, tiff + 24, tiff + 36}) { // directory 0, 1, thumbnail offset, length
        QByteArray bad = good;
        for (int i = 0; i < 4; ++i)
            bad[at + i] = char(0x7F); // an offset or length far past the block
        QVERIFY2(engine::exifThumbnail(bad).isEmpty(), qPrintable(QString::number(at - tiff)));
        auto d = open(bad);
        QVERIFY(d);
        QVERIFY(near(d->JobFor(QSize(150, 100)).Run().pixel(5, 5), Qt::red));
    }
    QVERIFY(engine::exifThumbnail(good.left(tiff + 20)).isEmpty()); // cut inside the block
    QVERIFY(engine::exifThumbnail(QByteArray("\xFF\xD8\xFF\xE1\x00", 5)).isEmpty());
}

QTEST_MAIN(TestPictureDecoder)
#include "tst_picturedecoder.moc"

// Each kind that Qt's image plugins read is known by its bytes, fitted like a JPEG and, zoomed in,
// decoded in part at the right place.
void TestPictureDecoder::everyKindQtReads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("colour"); // false: grey or two-tone, only its size is checked
    // Large enough that a zoomed view decodes only a part (icons are at most 256 wide). No width a
    // multiple of 128: Qt writes such a wireless bitmap's width short.
    const QImage large = quadrants(1200, 900), small = quadrants(240, 180);
    for (const char* f : {"jpeg", "png", "bmp", "webp", "tiff", "ppm", "xpm"})
        QTest::newRow(f) << written(large, f) << QByteArray(f) << true;
    QTest::newRow("tga") << targa(large) << QByteArray("tga") << true;
    QTest::newRow("ico") << written(small, "ico") << QByteArray("ico") << true;
    QTest::newRow("cur") << written(small, "cur") << QByteArray("ico") << true;
    for (const char* f : {"pgm", "pbm", "xbm", "wbmp"})
        QTest::newRow(f) << written(small, f) << QByteArray(f) << false;
}

void TestPictureDecoder::everyKindQtReads() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QFETCH(bool, colour);
    QVERIFY2(!bytes.isEmpty(), "Qt did not write the picture");
    auto d = open(bytes);
    QVERIFY(d);
    QCOMPARE(d->Format(), format);
    QCOMPARE(d->Size().width() * 3, d->Size().height() * 4);
    QCOMPARE(d->JobFor(QSize(64, 48)).Run().size(), QSize(64, 48));
    if (!colour) return;
    QVERIFY(near(drawnAt(d.get(), {64, 48}, {0, 0, 64, 48}, {8, 6}), Qt::red));
    QVERIFY(near(drawnAt(d.get(), {64, 48}, {0, 0, 64, 48}, {56, 42}), Qt::yellow));
    // x32 in a 64 x 48 view, the top-right quadrant's centre in the middle; of a large picture only
    // that part is decoded.
    QVERIFY(near(drawnAt(d.get(), {64, 48}, {32 - 1536, 24 - 384, 2048, 1536}, {32, 24}), Qt::blue));
    if (d->Size().width() > 1000) QVERIFY(d->CachedSource().width() < d->Size().width() / 4);
}

// TIFF carries an orientation as EXIF does: the picture is turned upright as a JPEG is.
void TestPictureDecoder::tiffOrientation() {
    const QByteArray bytes = written(quadrants(64, 48), "tiff", QImageIOHandler::TransformationRotate90);
    const QImage reference = uprightReference(bytes);
    auto d = open(bytes);
    QVERIFY(d);
    QCOMPARE(d->Size(), QSize(48, 64));
    QCOMPARE(reference.size(), QSize(48, 64));
    for (QPoint at : {QPoint(6, 8), QPoint(42, 8), QPoint(6, 56), QPoint(42, 56)})
        QVERIFY(near(drawnAt(d.get(), {48, 64}, {0, 0, 48, 64}, at), reference.pixelColor(at)));
}
