// Colours as the photo means them: a decoded bitmap whose file carries a colour profile is
// converted to the screen's colour space (every kind of decode: fitted, turned upright, from the
// camera's thumbnail, in bands), compared with Qt's own conversion of the same profile; a file
// without a profile, or with a broken one, is left exactly as decoded.
#include "ColourFixtures.h"
#include "Picture.h"
#include "PictureHelpers.h"
#include "toolkit/ColourSpace.h"

#include <QColorTransform>
#include <QTest>
#include <sstream>

Q_DECLARE_METATYPE(QColorSpace)

namespace {

enum Decode { Fitted, Upright, CameraThumbnail, Bands, ZoomedPart };

// A solid colour that the cell of a strip or a window might show, with the file's bytes around it.
QByteArray pictureBytes(QColor stored, const QByteArray& icc, Decode kind) {
    switch (kind) {
    case Upright: // stored sideways: EXIF orientation 6
        return testpics::withOrientation(colours::solidJpeg(stored, icc, {240, 320}), 6);
    case CameraThumbnail: // the camera's thumbnail, 160 x 120, in the picture's colour space
        return testpics::withExifThumbnail(colours::solidJpeg(stored, icc, {1600, 1200}),
                                           colours::solidJpeg(stored, {}, {160, 120}));
    case Bands: // decoded whole at full size: more than one step of the decoder may take
        return colours::solidJpeg(stored, icc, {4400, 4000});
    case ZoomedPart:
        return colours::solidJpeg(stored, icc, {1600, 1200});
    case Fitted:
        break;
    }
    return colours::solidJpeg(stored, icc);
}

QSize decodeSize(Decode kind) {
    switch (kind) {
    case CameraThumbnail:
        return {116, 87};
    case Bands:
        return {4400, 4000};
    case ZoomedPart: // zoomed x4 into a 640 x 480 view: only the part in view is decoded
        return {6400, 4800};
    default:
        return {160, 120};
    }
}

// What the window would show: the picture decoded for a target of the kind's size.
QImage decode(const QByteArray& bytes, Decode kind, const QColorSpace& screen, bool convert = true) {
    TIPicture picture;
    std::istringstream in(bytes.toStdString());
    picture.LoadFromStream(&in);
    if (!picture.Decoder()) return {};
    const QSize size = decodeSize(kind);
    toolkit::DecodeJob job = picture.Decoder()->JobFor(size);
    if (kind == ZoomedPart)
        job = toolkit::PictureDecoder::Plan(job, QSizeF(size), QRectF(2880, 2160, 640, 480));
    if (kind == CameraThumbnail && job.Thumbnail.isEmpty()) return {};
    if (kind == ZoomedPart && job.Source.size() == QSize(1600, 1200)) return {};
    job.ColourSpace = convert ? screen : QColorSpace();
    return job.Run();
}

// `jpeg` with `icc` cut into as many pieces as `chunks` names, put in APP2 segments in the order
// given: each (piece, its sequence number, the count it states).
struct Chunk {
    int Piece, Number, Count;
};
QByteArray withChunks(const QByteArray& jpeg, const QByteArray& icc, const QList<Chunk>& chunks) {
    int pieces = 0;
    for (const Chunk& c : chunks)
        pieces = std::max(pieces, c.Piece + 1);
    const qsizetype per = (icc.size() + pieces - 1) / pieces;
    QByteArray segments;
    for (const Chunk& c : chunks) {
        const QByteArray piece = icc.mid(c.Piece * per, per);
        const int length = 2 + 12 + 2 + int(piece.size());
        segments += QByteArray("\xFF\xE2", 2) + char(length >> 8) + char(length & 0xFF);
        segments += QByteArray("ICC_PROFILE\0", 12) + char(c.Number) + char(c.Count) + piece;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

} // namespace

Q_DECLARE_METATYPE(QList<Chunk>)

class TestColours : public QObject {
    Q_OBJECT
private slots:
    void convertedToTheScreen_data() {
        QTest::addColumn<QColor>("stored");
        QTest::addColumn<QByteArray>("icc");     // in the file
        QTest::addColumn<QColorSpace>("screen"); // the screen's colour space
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("converted");

        const QColor red(255, 0, 0), photo(150, 100, 60);
        const QByteArray proPhoto = colours::profile("ProPhotoRGB"),
                         swapped = colours::profile("SwappedRedAndGreen");
        const QColorSpace sRgb(QColorSpace::SRgb);
        QVERIFY2(!proPhoto.isEmpty() && !swapped.isEmpty(), "colord's profiles are missing (colord-data)");

        QTest::newRow("swapped primaries: red means green") << red << swapped << sRgb << int(Fitted) << true;
        QTest::newRow("ProPhoto") << photo << proPhoto << sRgb << int(Fitted) << true;
        QTest::newRow("ProPhoto, turned upright") << photo << proPhoto << sRgb << int(Upright) << true;
        QTest::newRow("ProPhoto, from the camera's thumbnail")
            << photo << proPhoto << sRgb << int(CameraThumbnail) << true;
        QTest::newRow("ProPhoto, decoded in bands") << photo << proPhoto << sRgb << int(Bands) << true;
        QTest::newRow("ProPhoto, zoomed in") << photo << proPhoto << sRgb << int(ZoomedPart) << true;
        QTest::newRow("broken profile") << photo << colours::brokenProfile() << sRgb << int(Fitted) << false;
        QTest::newRow("no profile") << photo << QByteArray() << sRgb << int(Fitted) << false;
        QTest::newRow("no profile, turned upright") << photo << QByteArray() << sRgb << int(Upright) << false;
        // A monitor whose red and green are swapped must be sent green to show red.
        const QColorSpace swappedScreen = toolkit::screenColourSpaceOf(swapped);
        QTest::newRow("sRGB file, swapped monitor")
            << red << colours::profile("sRGB") << swappedScreen << int(Fitted) << true;
        QTest::newRow("no profile, swapped monitor")
            << red << QByteArray() << swappedScreen << int(Fitted) << false;
    }

    void convertedToTheScreen() {
        QFETCH(QColor, stored);
        QFETCH(QByteArray, icc);
        QFETCH(QColorSpace, screen);
        QFETCH(int, kind);
        QFETCH(bool, converted);
        const QByteArray bytes = pictureBytes(stored, icc, Decode(kind));
        const QImage shown = decode(bytes, Decode(kind), screen);
        const QImage asDecoded = decode(bytes, Decode(kind), screen, false);
        QVERIFY(!shown.isNull() && !asDecoded.isNull());
        QCOMPARE(shown.size(), asDecoded.size());

        const QPoint centre(shown.width() / 2, shown.height() / 2);
        if (!converted) {
            QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
                     asDecoded.convertToFormat(QImage::Format_RGB32));
            return;
        }
        const QColorTransform reference = QColorSpace::fromIccProfile(icc).transformationToColorSpace(screen);
        const QColor expected = QColor(reference.map(asDecoded.pixel(centre)));
        QVERIFY2(testpics::near(shown.pixel(centre), expected, 3),
                 qPrintable(QStringLiteral("shows %1 where %2 is meant")
                                .arg(QColor(shown.pixel(centre)).name(), expected.name())));
        QVERIFY(!testpics::near(shown.pixel(centre), QColor(asDecoded.pixel(centre)), 20));
    }

    // The figures the issue names: ProPhoto (150, 100, 60) is about (206, 105, 66) in sRGB, and
    // the swapped profile's red is green.
    void knownColours() {
        const QImage prophoto = decode(pictureBytes({150, 100, 60}, colours::profile("ProPhotoRGB"), Fitted),
                                       Fitted, QColorSpace::SRgb);
        QVERIFY(testpics::near(prophoto.pixel(80, 60), QColor(206, 105, 66), 3));
        const QImage swapped = decode(pictureBytes(Qt::red, colours::profile("SwappedRedAndGreen"), Fitted),
                                      Fitted, QColorSpace::SRgb);
        QVERIFY(testpics::near(swapped.pixel(80, 60), Qt::green, 3));
    }

    // Profile chunks that Qt's reader judges otherwise than ours (it joins them in the order of
    // the file, whatever their numbers): every decode of the file, fitted, in bands or from the
    // camera's thumbnail, takes the one reading, so that a preview, a banded decode and the
    // finished picture never show different colours.
    void oneReadingOfTheProfile_data() {
        QTest::addColumn<QList<Chunk>>("chunks");
        QTest::addColumn<bool>("converted");
        QTest::newRow("in order") << QList<Chunk>{{0, 1, 2}, {1, 2, 2}} << true;
        QTest::newRow("out of order") << QList<Chunk>{{1, 2, 2}, {0, 1, 2}} << true;
        QTest::newRow("a chunk twice") << QList<Chunk>{{0, 1, 2}, {0, 1, 2}, {1, 2, 2}} << false;
        QTest::newRow("numbered from 0") << QList<Chunk>{{0, 0, 2}, {1, 1, 2}} << false;
        QTest::newRow("counts disagree") << QList<Chunk>{{0, 1, 2}, {1, 2, 3}} << false;
        QTest::newRow("one missing") << QList<Chunk>{{0, 1, 3}, {1, 2, 3}} << false;
    }
    void oneReadingOfTheProfile() {
        QFETCH(QList<Chunk>, chunks);
        QFETCH(bool, converted);
        const QByteArray swapped = colours::profile("SwappedRedAndGreen");
        QVERIFY(!swapped.isEmpty());
        const QColor shown = converted ? Qt::green : Qt::red; // the stored red means green
        for (const Decode kind : {Fitted, CameraThumbnail, Bands}) {
            // The file as pictureBytes() makes it, its profile then put in in chunks.
            const QByteArray bytes = withChunks(pictureBytes(Qt::red, {}, kind), swapped, chunks);
            const QImage image = decode(bytes, kind, QColorSpace::SRgb);
            QVERIFY(!image.isNull());
            QVERIFY2(testpics::near(image.pixel(image.width() / 2, image.height() / 2), shown, 3),
                     qPrintable(QStringLiteral("decode %1 shows %2")
                                    .arg(kind)
                                    .arg(QColor(image.pixel(image.width() / 2, image.height() / 2)).name())));
        }
    }

    // The monitor's profile decides the screen's colour space; one that is empty or broken is as
    // good as none, and the screen is taken to be sRGB.
    void screenFromMonitorProfile() {
        QCOMPARE(toolkit::screenColourSpaceOf({}), QColorSpace(QColorSpace::SRgb));
        QCOMPARE(toolkit::screenColourSpaceOf(colours::brokenProfile()), QColorSpace(QColorSpace::SRgb));
        const QByteArray proPhoto = colours::profile("ProPhotoRGB");
        QCOMPARE(toolkit::screenColourSpaceOf(proPhoto), QColorSpace::fromIccProfile(proPhoto));
        // No X server here: the screen is sRGB.
        QCOMPARE(toolkit::screenColourSpace(), QColorSpace(QColorSpace::SRgb));
    }
};

QTEST_MAIN(TestColours)
#include "tst_colours.moc"
