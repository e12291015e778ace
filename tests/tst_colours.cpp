// Colours as the photo means them: a decoded bitmap is converted from the profile its file carries
// (sRGB when none, or a broken one) to the screen's, in every kind of decode (fitted, turned
// upright, from the camera's thumbnail, in bands, a zoomed part). Solid colours are compared with Qt's
// own conversion of the same profiles; photo-like pictures under every kind of profile (RGB, grey,
// CMYK, tables) with Little CMS's own conversion of the same file (jpgicc), to within 1 % RMSE.
#include "ColourFixtures.h"
#include "Picture.h"
#include "PictureHelpers.h"
#include "engine/ColourSpace.h"

#include <QColorTransform>
#include <QTest>
#include <sstream>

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

// The decode the window would make of the picture for a target of the kind's size, converting to
// `screen` (left as decoded when null); `source` receives the part of the upright picture decoded.
QImage decode(const QByteArray& bytes, Decode kind, const engine::ColourProfile& screen,
              QRect* source = nullptr) {
    TIPicture picture;
    std::istringstream in(bytes.toStdString());
    picture.LoadFromStream(&in);
    if (!picture.Decoder()) return {};
    const QSize size = kind == Fitted ? picture.Decoder()->Size() / 2 : decodeSize(kind);
    engine::DecodeJob job = picture.Decoder()->JobFor(size);
    if (kind == ZoomedPart)
        job = engine::PictureDecoder::Plan(job, QSizeF(size), QRectF(2880, 2160, 640, 480));
    if (kind == CameraThumbnail && job.Thumbnail.isEmpty()) return {};
    if (kind == ZoomedPart && job.Source == QRect(QPoint(0, 0), picture.Decoder()->Size())) return {};
    if (source) *source = job.Source;
    job.ColourSpace = screen;
    return job.Run();
}

engine::ColourProfile screenOf(const QByteArray& monitor) {
    return engine::screenProfileOf(monitor);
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

QString named(QRgb c) {
    return QColor(c).name();
}

} // namespace

Q_DECLARE_METATYPE(QList<Chunk>)

class TestColours : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(!colours::profile("ProPhotoRGB").isEmpty(), "colord's profiles are missing (colord-data)");
        QVERIFY2(!colours::ghostscriptProfile("default_cmyk").isEmpty(),
                 "ghostscript's profiles are missing (libgs-common)");
    }

    void convertedToTheScreen_data() {
        QTest::addColumn<QColor>("stored");
        QTest::addColumn<QByteArray>("icc");     // in the file
        QTest::addColumn<QByteArray>("monitor"); // the monitor's profile; none when empty
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("converted");

        const QColor red(255, 0, 0), photo(150, 100, 60);
        const QByteArray proPhoto = colours::profile("ProPhotoRGB"),
                         swapped = colours::profile("SwappedRedAndGreen");

        QTest::newRow("swapped primaries: red means green")
            << red << swapped << QByteArray() << int(Fitted) << true;
        QTest::newRow("ProPhoto") << photo << proPhoto << QByteArray() << int(Fitted) << true;
        QTest::newRow("ProPhoto, turned upright")
            << photo << proPhoto << QByteArray() << int(Upright) << true;
        QTest::newRow("ProPhoto, from the camera's thumbnail")
            << photo << proPhoto << QByteArray() << int(CameraThumbnail) << true;
        QTest::newRow("ProPhoto, decoded in bands")
            << photo << proPhoto << QByteArray() << int(Bands) << true;
        QTest::newRow("ProPhoto, zoomed in") << photo << proPhoto << QByteArray() << int(ZoomedPart) << true;
        QTest::newRow("broken profile")
            << photo << colours::brokenProfile() << QByteArray() << int(Fitted) << false;
        QTest::newRow("no profile") << photo << QByteArray() << QByteArray() << int(Fitted) << false;
        QTest::newRow("no profile, turned upright")
            << photo << QByteArray() << QByteArray() << int(Upright) << false;
        // A monitor whose red and green are swapped must be sent green to show red, whether the
        // file says it is sRGB or says nothing.
        QTest::newRow("sRGB file, swapped monitor")
            << red << colours::profile("sRGB") << swapped << int(Fitted) << true;
        QTest::newRow("no profile, swapped monitor") << red << QByteArray() << swapped << int(Fitted) << true;
        QTest::newRow("no profile, swapped monitor, from the camera's thumbnail")
            << red << QByteArray() << swapped << int(CameraThumbnail) << true;
        QTest::newRow("no profile, swapped monitor, zoomed in")
            << red << QByteArray() << swapped << int(ZoomedPart) << true;
        QTest::newRow("broken profile, swapped monitor")
            << red << colours::brokenProfile() << swapped << int(Fitted) << true;
    }

    void convertedToTheScreen() {
        QFETCH(QColor, stored);
        QFETCH(QByteArray, icc);
        QFETCH(QByteArray, monitor);
        QFETCH(int, kind);
        QFETCH(bool, converted);
        const QByteArray bytes = pictureBytes(stored, icc, Decode(kind));
        const QImage shown = decode(bytes, Decode(kind), screenOf(monitor));
        const QImage asDecoded = decode(bytes, Decode(kind), {});
        QVERIFY(!shown.isNull() && !asDecoded.isNull());
        QCOMPARE(shown.size(), asDecoded.size());

        const QPoint centre(shown.width() / 2, shown.height() / 2);
        if (!converted) {
            QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
                     asDecoded.convertToFormat(QImage::Format_RGB32));
            return;
        }
        // Qt's own conversion: from the file's profile, or sRGB where it has none that can be read.
        QColorSpace from = icc.isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(icc);
        if (!from.isValid()) from = QColorSpace::SRgb;
        const QColorSpace screen =
            monitor.isEmpty() ? QColorSpace(QColorSpace::SRgb) : QColorSpace::fromIccProfile(monitor);
        const QColor expected = QColor(from.transformationToColorSpace(screen).map(asDecoded.pixel(centre)));
        QVERIFY2(testpics::near(shown.pixel(centre), expected, 3),
                 qPrintable(QStringLiteral("shows %1 where %2 is meant")
                                .arg(named(shown.pixel(centre)), expected.name())));
        QVERIFY(!testpics::near(shown.pixel(centre), QColor(asDecoded.pixel(centre)), 20));
    }

    // The figures the issue names: ProPhoto (150, 100, 60) is about (206, 105, 66) in sRGB, the
    // swapped profile's red is green, and the SWOP ink (216, 135, 0, 0), which Qt's formula shows as
    // (39, 120, 255), is about (45, 115, 186).
    void knownColours_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("meant");
        QTest::newRow("ProPhoto") << colours::solidJpeg({150, 100, 60}, colours::profile("ProPhotoRGB"))
                                  << QColor(206, 105, 66);
        QTest::newRow("swapped") << colours::solidJpeg(Qt::red, colours::profile("SwappedRedAndGreen"))
                                 << QColor(Qt::green);
        QTest::newRow("SWOP CMYK") << colours::solidCmykJpeg({216, 135, 0, 0},
                                                             colours::ghostscriptProfile("default_cmyk"))
                                   << QColor(45, 115, 186);
    }
    void knownColours() {
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, meant);
        const QImage image = decode(bytes, Fitted, engine::ColourProfile::SRgb());
        QVERIFY(!image.isNull());
        const QRgb shown = image.pixel(image.width() / 2, image.height() / 2);
        QVERIFY2(testpics::near(shown, meant, 3), qPrintable(named(shown)));
    }

    // Every kind of profile a photo carries, and monitors that only one engine reads: the picture
    // ends within 1 % RMSE of Little CMS's own conversion of the same file. Where the conversion
    // matters (`apart`), the bitmap as decoded is far from it, so the comparison tells.
    void matchesLittleCms_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("monitor"); // none when empty: sRGB
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("apart");

        const QImage photo = colours::photoLike();
        const QByteArray rgb = colours::jpegOf(photo), proPhoto = colours::profile("ProPhotoRGB"),
                         wide = colours::profile("WideGamutRGB"),
                         swapped = colours::profile("SwappedRedAndGreen"), table = colours::tableProfile();
        QVERIFY(!table.isEmpty());
        QVERIFY2(!QColorSpace::fromIccProfile(table).isValid(), "Qt reads the profile of tables");
        const QImage grey = photo.convertToFormat(QImage::Format_Grayscale8);
        const QByteArray cmyk = colours::cmykJpeg(rgb),
                         plain = colours::cmykJpeg(rgb, true, colours::Cmyk::AdobePlain),
                         unmarked = colours::cmykJpeg(rgb, true, colours::Cmyk::WithoutMarker);
        QVERIFY(!cmyk.isEmpty() && !plain.isEmpty() && !unmarked.isEmpty());

        QTest::newRow("ProPhoto RGB")
            << colours::jpegOf(photo, proPhoto) << QByteArray() << int(Fitted) << true;
        QTest::newRow("ProPhoto RGB, wide-gamut monitor")
            << colours::jpegOf(photo, proPhoto) << wide << int(Fitted) << true;
        QTest::newRow("grey, linear profile")
            << colours::jpegOf(grey, colours::greyProfile(1.0)) << QByteArray() << int(Fitted) << true;
        QTest::newRow("grey, ghostscript's profile, ProPhoto monitor")
            << colours::jpegOf(grey, colours::ghostscriptProfile("default_gray")) << proPhoto << int(Fitted)
            << true;
        QTest::newRow("RGB of tables")
            << colours::jpegOf(photo, table) << QByteArray() << int(Fitted) << true;
        QTest::newRow("ProPhoto RGB, monitor of tables")
            << colours::jpegOf(photo, proPhoto) << table << int(Fitted) << true;
        QTest::newRow("no profile, swapped monitor") << rgb << swapped << int(Fitted) << true;
        QTest::newRow("no profile, monitor of tables") << rgb << table << int(Fitted) << true;
        QTest::newRow("no profile, sRGB monitor") << rgb << colours::profile("sRGB") << int(Fitted) << false;

        QTest::newRow("CMYK, SWOP") << cmyk << QByteArray() << int(Fitted) << true;
        QTest::newRow("CMYK, SWOP, turned upright")
            << testpics::withOrientation(cmyk, 6) << QByteArray() << int(Upright) << true;
        QTest::newRow("CMYK, SWOP, zoomed in")
            << colours::cmykJpeg(colours::jpegOf(colours::photoLike({1600, 1200}))) << QByteArray()
            << int(ZoomedPart) << true;
        QTest::newRow("CMYK, SWOP, decoded in bands")
            << colours::cmykJpeg(colours::jpegOf(colours::photoLike({4400, 4000}))) << QByteArray()
            << int(Bands) << true;
        QTest::newRow("CMYK without the YCC transform, wide-gamut monitor")
            << plain << wide << int(Fitted) << true;
        QTest::newRow("CMYK without Adobe's marker") << unmarked << QByteArray() << int(Fitted) << true;
        QTest::newRow("CMYK, monitor of tables") << cmyk << table << int(Fitted) << true;
    }

    void matchesLittleCms() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, monitor);
        QFETCH(int, kind);
        QFETCH(bool, apart);
        QVERIFY(!bytes.isEmpty());
        QRect source;
        const QImage shown = decode(bytes, Decode(kind), screenOf(monitor), &source);
        QVERIFY(!shown.isNull());
        // Little CMS's conversion of the stored picture, turned upright, the same part at the same size.
        QImage reference = colours::littleCms(bytes, monitor);
        QVERIFY(!reference.isNull());
        if (kind == Upright && reference.width() > reference.height()) // as stored, sideways
            reference = reference.transformed(QTransform().rotate(90));
        reference =
            reference.copy(source).scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double error = colours::rmse(shown, reference);
        QVERIFY2(error < 0.01, qPrintable(QStringLiteral("RMSE %1 %").arg(error * 100, 0, 'f', 2)));
        if (apart) {
            const double asDecoded = colours::rmse(decode(bytes, Decode(kind), {}), reference);
            QVERIFY2(asDecoded > 0.03,
                     qPrintable(QStringLiteral("as decoded: RMSE %1 %").arg(asDecoded * 100)));
        }
    }

    // A CMYK JPEG without a profile shows by the formula of Qt's reader (the one by which the
    // programs that write CMYK without a profile made it), taken as sRGB like any picture
    // without one: the same on an sRGB screen, converted on a monitor with its own profile.
    void cmykWithoutProfile_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray rgb = colours::jpegOf(colours::photoLike());
        QTest::newRow("Adobe's, YCCK") << colours::cmykJpeg(rgb, false);
        QTest::newRow("Adobe's, plain") << colours::cmykJpeg(rgb, false, colours::Cmyk::AdobePlain);
        QTest::newRow("without Adobe's marker")
            << colours::cmykJpeg(rgb, false, colours::Cmyk::WithoutMarker);
        QTest::newRow("solid") << colours::solidCmykJpeg({216, 135, 0, 0});
    }
    void cmykWithoutProfile() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        const QImage asQtReadsIt = decode(bytes, Fitted, {});
        QVERIFY(!asQtReadsIt.isNull());
        QCOMPARE(decode(bytes, Fitted, engine::ColourProfile::SRgb()).convertToFormat(QImage::Format_RGB32),
                 asQtReadsIt.convertToFormat(QImage::Format_RGB32));
        const QByteArray wide = colours::profile("WideGamutRGB");
        QImage onWide = asQtReadsIt.convertToFormat(QImage::Format_RGB32);
        onWide.setColorSpace(QColorSpace::SRgb);
        onWide.convertToColorSpace(QColorSpace::fromIccProfile(wide));
        QVERIFY(colours::rmse(decode(bytes, Fitted, screenOf(wide)), onWide) < 0.005);
    }

    // A grey photo without a profile is sRGB's greys: on a monitor of another tone curve it is
    // converted as its RGB twin would be (Little CMS's tool takes no grey picture as sRGB).
    void greyWithoutProfile() {
        const QImage grey = colours::photoLike().convertToFormat(QImage::Format_Grayscale8);
        const QByteArray bytes = colours::jpegOf(grey), proPhoto = colours::profile("ProPhotoRGB");
        const QImage asDecoded = decode(bytes, Fitted, {});
        QCOMPARE(asDecoded.format(), QImage::Format_Grayscale8);
        QImage meant = asDecoded.convertToFormat(QImage::Format_RGB32);
        meant.setColorSpace(QColorSpace::SRgb);
        meant.convertToColorSpace(QColorSpace::fromIccProfile(proPhoto));
        const QImage shown = decode(bytes, Fitted, screenOf(proPhoto));
        QVERIFY(colours::rmse(shown, meant) < 0.005);
        QVERIFY(colours::rmse(asDecoded, meant) > 0.03);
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
            const QImage image = decode(bytes, kind, engine::ColourProfile::SRgb());
            QVERIFY(!image.isNull());
            const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
            QVERIFY2(testpics::near(centre, shown, 3),
                     qPrintable(QStringLiteral("decode %1 shows %2").arg(kind).arg(named(centre))));
        }
    }

    // A profile that does not fit the picture's pixels is no profile: the picture is sRGB.
    void profileThatDoesNotFit_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray cmykProfile = colours::ghostscriptProfile("default_cmyk");
        QTest::newRow("CMYK profile on RGB") << colours::solidJpeg(Qt::red, cmykProfile);
        QTest::newRow("RGB profile on grey")
            << colours::jpegOf(colours::photoLike().convertToFormat(QImage::Format_Grayscale8),
                               colours::profile("SwappedRedAndGreen"));
        QTest::newRow("grey profile on RGB") << colours::solidJpeg(Qt::red, colours::greyProfile(1.0));
        QTest::newRow("RGB profile on CMYK")
            << colours::solidCmykJpeg({216, 135, 0, 0}, colours::profile("SwappedRedAndGreen"));
    }
    void profileThatDoesNotFit() {
        QFETCH(QByteArray, bytes);
        const QImage asDecoded = decode(bytes, Fitted, {});
        QVERIFY(!asDecoded.isNull());
        QCOMPARE(decode(bytes, Fitted, engine::ColourProfile::SRgb()).convertToFormat(QImage::Format_RGB32),
                 asDecoded.convertToFormat(QImage::Format_RGB32));
    }

    // The monitor's profile decides the screen's; one that is empty, broken or not of RGB is as good
    // as none, and the screen is taken to be sRGB. One of tables, which Qt cannot read, counts.
    void screenFromMonitorProfile() {
        using engine::ColourProfile;
        QCOMPARE(engine::screenProfileOf({}), ColourProfile::SRgb());
        QCOMPARE(engine::screenProfileOf(colours::brokenProfile()), ColourProfile::SRgb());
        QCOMPARE(engine::screenProfileOf(colours::ghostscriptProfile("default_cmyk")), ColourProfile::SRgb());
        QCOMPARE(engine::screenProfileOf(colours::greyProfile(1.0)), ColourProfile::SRgb());
        const QByteArray proPhoto = colours::profile("ProPhotoRGB");
        QCOMPARE(engine::screenProfileOf(proPhoto).ColorSpace(), QColorSpace::fromIccProfile(proPhoto));
        const ColourProfile table = engine::screenProfileOf(colours::tableProfile());
        QVERIFY(!table.IsNull() && !(table == ColourProfile::SRgb()));
        QVERIFY(!table.ColorSpace().isValid());
        // No X server here: the screen is sRGB.
        QCOMPARE(engine::screenProfile(), ColourProfile::SRgb());
    }
};

QTEST_MAIN(TestColours)
#include "tst_colours.moc"
