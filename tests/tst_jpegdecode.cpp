// The row-by-row JPEG decoder: the exact size asked, the picture Qt's reader shows, any band of rows
// the very rows of the whole decode, and bad input (a missing table, a cut file, a claim of a huge
// progressive picture, a cancel) giving no bitmap or grey, never a crash.
#include "JpegHelpers.h"
#include "PictureHelpers.h"
#include "engine/DecodeCancel.h"
#include "engine/JpegDecode.h"
#include "engine/PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include <cstring>

using testjpeg::Coding;
using testjpeg::Kind;

Q_DECLARE_METATYPE(testjpeg::Coding)

namespace {

// Qt's reader reduced to `size`, as the pictures that our decoder leaves to it are decoded.
QImage qtRead(const QByteArray& bytes, QSize size) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setScaledSize(size);
    return reader.read();
}

// The mean and the largest difference of the two pictures' channels.
QPair<double, int> difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    int most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(d);
                most = std::max(most, std::abs(d));
            }
        }
    return {double(sum) / (3.0 * x.width() * x.height()), most};
}

// The rows [y0, y1) of `size` decoded as a band of their own, in a bitmap of the whole's size.
QImage band(const QByteArray& bytes, QSize size, int y0, int y1, QImage::Format format) {
    QImage image(size, format);
    image.fill(0);
    if (!engine::decodeJpegRows(bytes, size, y0, y1, image.scanLine(y0), image.bytesPerLine())) return {};
    return image;
}

// The same JPEG without its quantization tables.
QByteArray withoutQuantizationTables(const QByteArray& bytes) {
    QByteArray out = bytes.left(2);
    qsizetype at = 2;
    while (at + 4 <= bytes.size() && uchar(bytes[at]) == 0xFF && uchar(bytes[at + 1]) != 0xDA) {
        const qsizetype length = uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]);
        if (uchar(bytes[at + 1]) != 0xDB) out += bytes.mid(at, 2 + length);
        at += 2 + length;
    }
    return out + bytes.mid(at);
}

} // namespace

class TestJpegDecode : public QObject {
    Q_OBJECT
private slots:
    // Every band, at every reduction M/8 and at sizes between them, is bit for bit the same rows of
    // the whole decode: skipping rows (and, with chroma subsampling, the rows of context around
    // them) changes nothing of the rows made after.
    void bandsAreRowsOfTheWhole_data() {
        QTest::addColumn<Coding>("coding");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("4:2:0") << Coding{Kind::YCbCr, 2, 2} << QSize(203, 157);
        QTest::newRow("4:2:2") << Coding{Kind::YCbCr, 2, 1} << QSize(211, 149);
        QTest::newRow("4:4:4") << Coding{Kind::YCbCr, 1, 1} << QSize(197, 163);
        QTest::newRow("4:4:0") << Coding{Kind::YCbCr, 1, 2} << QSize(205, 151);
        QTest::newRow("grey") << Coding{Kind::Grey} << QSize(199, 161);
        QTest::newRow("RGB") << Coding{Kind::Rgb} << QSize(131, 97);
        QTest::newRow("progressive 4:2:0") << Coding{Kind::YCbCr, 2, 2, true} << QSize(203, 157);
        QTest::newRow("one MCU row") << Coding{Kind::YCbCr, 2, 2} << QSize(100, 16);
    }
    void bandsAreRowsOfTheWhole() {
        QFETCH(Coding, coding);
        QFETCH(QSize, picture);
        const QByteArray bytes =
            testjpeg::encoded(testjpeg::photoLike(picture.width(), picture.height()), coding);
        QVERIFY(!bytes.isEmpty());
        const engine::JpegHeader header = engine::readJpegHeader(bytes);
        QVERIFY(header.Streamed);
        QCOMPARE(header.SingleScan, !coding.Progressive);
        for (int m = 1; m <= 8; ++m) {
            const QSize exact((picture.width() * m + 7) / 8, (picture.height() * m + 7) / 8);
            // The exact reduction, and a size a little under it, which the box reduction makes.
            for (const QSize size :
                 {exact, QSize(std::max(exact.width() - 3, 1), std::max(exact.height() - 2, 1))}) {
                if (size.height() < 2) continue;
                QCOMPARE(engine::jpegScale(picture, size), m);
                const QImage whole = engine::decodeJpeg(bytes, size);
                QCOMPARE(whole.size(), size);
                QCOMPARE(whole.format(), engine::jpegFormat(header));
                const int h = size.height();
                for (const int split : {1, h / 3, h * 3 / 4, h - 1}) {
                    if (split <= 0 || split >= h) continue;
                    const QString at = QStringLiteral("M %1, %2 x %3, split at %4")
                                           .arg(m)
                                           .arg(size.width())
                                           .arg(size.height())
                                           .arg(split);
                    const QImage top = band(bytes, size, 0, split, whole.format());
                    const QImage bottom = band(bytes, size, split, h, whole.format());
                    QVERIFY2(!top.isNull() && !bottom.isNull(), qPrintable(at));
                    const size_t pixelBytes = size_t(whole.width() * whole.depth() / 8);
                    for (int y = 0; y < h; ++y) {
                        const QImage& from = y < split ? top : bottom;
                        QVERIFY2(std::memcmp(from.constScanLine(y), whole.constScanLine(y), pixelBytes) == 0,
                                 qPrintable(at + QStringLiteral(", row %1").arg(y)));
                    }
                }
            }
        }
    }

    // What the decoder shows is what Qt's reader shows: the same colours, in the same places,
    // reduced by area as Qt's smooth scaling does. Qt's readers still decode a zoomed part and
    // every other format, so a picture looks alike whichever of the two made it.
    void showsWhatQtsReaderShows_data() {
        QTest::addColumn<Coding>("coding");
        QTest::addColumn<QSize>("size");
        QTest::newRow("4:2:0 at exactly 3/8") << Coding{} << QSize(450, 300);
        QTest::newRow("4:2:0 between reductions") << Coding{} << QSize(401, 267);
        QTest::newRow("4:2:0 at 1/8 and less") << Coding{} << QSize(100, 67);
        QTest::newRow("4:2:0 whole") << Coding{} << QSize(1200, 800);
        QTest::newRow("4:4:4") << Coding{Kind::YCbCr, 1, 1} << QSize(640, 427);
        QTest::newRow("grey") << Coding{Kind::Grey} << QSize(300, 200);
        QTest::newRow("RGB") << Coding{Kind::Rgb} << QSize(333, 222);
        QTest::newRow("progressive") << Coding{Kind::YCbCr, 2, 2, true} << QSize(150, 100);
    }
    void showsWhatQtsReaderShows() {
        QFETCH(Coding, coding);
        QFETCH(QSize, size);
        const QByteArray bytes = testjpeg::encoded(testjpeg::photoLike(1200, 800), coding);
        const QImage ours = engine::decodeJpeg(bytes, size), qt = qtRead(bytes, size);
        QCOMPARE(ours.size(), size);
        QCOMPARE(qt.size(), size);
        QCOMPARE(ours.format(), qt.format());
        const auto [mean, most] = difference(ours, qt);
        QVERIFY2(mean < 1.0 && most <= 2, qPrintable(QStringLiteral("mean %1, most %2").arg(mean).arg(most)));
    }

    // CMYK and YCCK pictures, and sizes larger than the picture, are left to Qt's reader.
    void leavesToQtWhatItDoesNotTake() {
        const QByteArray cmyk = testjpeg::encoded(testjpeg::photoLike(64, 48), {Kind::Cmyk});
        QVERIFY(!engine::readJpegHeader(cmyk).Streamed);
        QVERIFY(engine::decodeJpeg(cmyk, QSize(32, 24)).isNull());
        const QByteArray plain = testjpeg::encoded(testjpeg::photoLike(64, 48));
        QCOMPARE(engine::jpegScale(QSize(64, 48), QSize(65, 48)), 0);
        QVERIFY(engine::decodeJpeg(plain, QSize(65, 48)).isNull());
        // Through the decode job, both are still drawn.
        for (const QByteArray& bytes : {cmyk, plain}) {
            auto d = engine::PictureDecoder::Open(bytes, bytes.size());
            QVERIFY(d);
            QCOMPARE(d->JobFor(QSize(32, 24), false).Run().size(), QSize(32, 24));
        }
    }

    // An error of libjpeg's gives no bitmap; a file cut short shows its top as the whole file does,
    // and grey where the data ended.
    void badInput() {
        const QByteArray bytes =
            testjpeg::encoded(testjpeg::photoLike(400, 320), {Kind::YCbCr, 2, 2, false, 95});
        const QSize size(200, 160);
        const QImage whole = engine::decodeJpeg(bytes, size);
        QVERIFY(!whole.isNull());
        QVERIFY(engine::decodeJpeg(withoutQuantizationTables(bytes), size).isNull());
        QVERIFY(engine::decodeJpeg(QByteArray("\xFF\xD8\xFF\xE0 not a picture"), size).isNull());
        QVERIFY(engine::decodeJpeg(bytes.left(200), size).isNull()); // cut inside the header

        const QImage cut = engine::decodeJpeg(bytes.left(bytes.size() / 2), size);
        QCOMPARE(cut.size(), size);
        for (int y = 0; y < 20; ++y)
            QVERIFY(std::memcmp(cut.constScanLine(y), whole.constScanLine(y), size_t(4 * size.width())) == 0);
        QVERIFY(testpics::near(cut.pixel(100, size.height() - 1), QColor(128, 128, 128), 2));
        // The job the viewer runs on it, too.
        auto d = engine::PictureDecoder::Open(bytes.left(bytes.size() / 2), bytes.size() / 2);
        QVERIFY(d);
        QVERIFY(testpics::near(d->JobFor(size, false).Run().pixel(100, size.height() - 1),
                               QColor(128, 128, 128), 2));
    }

    // A small progressive file that claims a huge picture would have libjpeg keep the coefficients of
    // every block it claims: it is refused before they are allocated.
    void hugeProgressiveClaimIsRefused() {
        const QByteArray small = testjpeg::encoded(testjpeg::photoLike(64, 48), {Kind::YCbCr, 1, 1, true});
        const int sof = int(small.indexOf(QByteArray("\xFF\xC2", 2)));
        QVERIFY(sof > 0);
        QByteArray huge = small;
        for (const int at : {5, 7}) { // 16000 x 16000: 256 M pixels, what a header may claim
            huge[sof + at] = char(16000 >> 8);
            huge[sof + at + 1] = char(16000 & 0xFF);
        }
        QCOMPARE(engine::readJpegHeader(huge).Size, QSize(16000, 16000));
        QVERIFY(engine::decodeJpeg(huge, QSize(320, 320)).isNull());
    }

    // A cancelled decode makes nothing; the canceller learns whether it was in a stretch that cannot
    // be stopped (the file read), after which the decode makes nothing either.
    void cancelled() {
        const QByteArray bytes = testjpeg::encoded(testjpeg::photoLike(400, 300));
        engine::DecodeCancel before;
        QVERIFY(!before.Cancel());
        QVERIFY(engine::decodeJpeg(bytes, QSize(200, 150), &before).isNull());

        auto d = engine::PictureDecoder::Open(bytes, bytes.size());
        engine::DecodeJob job = d->JobFor(QSize(200, 150), false);
        QVERIFY(!job.Run().isNull());
        engine::DecodeCancel whileReading;
        bool held = false;
        job.Buffer.clear();
        job.Fetch = [&] {
            held = whileReading.Cancel();
            return bytes;
        };
        QVERIFY(job.Run(whileReading).isNull());
        QVERIFY(held);
        // A stretch never begins once cancelled.
        QVERIFY(!engine::DecodeCancel::Held(&whileReading));
        QVERIFY(engine::DecodeCancel::Held(nullptr));
    }
};

QTEST_MAIN(TestJpegDecode) // the jobs of real pictures ask for the screen's colour space
#include "tst_jpegdecode.moc"
