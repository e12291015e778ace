// Colours on the screen: pictures under colour profiles (RGB, CMYK, none) stepped through by the
// real program, the shown picture and the strip's cells read back from screenshots, against Little
// CMS's own conversion of the same files (jpgicc). The monitor's profile goes where colour daemons
// put it, on the X server's root window, before the program starts.
#include "../ColourFixtures.h"
#include "../X11Root.h"
#include "E2E.h"

#include <QDir>
#include <QTest>

namespace {

struct Picture {
    QByteArray Bytes;
    QColor Meant; // what the screen is sent for it
    // What its cell shows: the strip's thumbnails are kept in sRGB, as the desktop's shared cache
    // keeps them, and converted from there; the same colour to a level or two where the monitor's
    // profile is made of primaries and curves, a few levels off where it is made of tables.
    QColor Cell;
};
using Pictures = QList<Picture>;

enum class Profile { Kept, Broken };

// What the screen should show for a picture of one colour: Little CMS's conversion of the file from
// its profile (sRGB when it has none, or when `profile` says it is broken) to the monitor's (sRGB
// when there is none or it is broken: `monitor` empty).
Picture picture(const QByteArray& bytes, const QByteArray& monitor, Profile profile = Profile::Kept) {
    const QString option = profile == Profile::Broken ? "-n" : "";
    const QImage meant = colours::littleCms(bytes, monitor, option);
    const QImage kept = colours::littleCms(bytes, {}, option);
    const QImage cell = colours::littleCms(colours::jpegOf(kept, {}, 100), monitor);
    auto centre = [](const QImage& i) {
        return i.isNull() ? QColor() : i.pixelColor(i.width() / 2, i.height() / 2);
    };
    return {bytes, centre(meant), centre(cell)};
}

// A CMYK picture without a profile: Qt's formula makes its RGB, which is sRGB as any picture
// without a profile.
Picture plainCmyk(std::array<int, 4> ink, const QByteArray& monitor) {
    const QByteArray bytes = colours::solidCmykJpeg(ink, {}, {800, 600});
    const Picture asQtReadsIt = picture(colours::jpegOf(QImage::fromData(bytes, "JPEG"), {}, 100), monitor);
    return {bytes, asQtReadsIt.Meant, asQtReadsIt.Cell};
}

// Whether a column of the strip shows the colour anywhere.
bool stripShows(const QImage& shot, const QColor& colour) {
    for (int y = 0; y < shot.height(); y += 2)
        if (near(shot.pixelColor(580, y), colour, 6)) return true;
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Picture)

class E2EColours : public QObject {
    Q_OBJECT
private slots:
    void shown_data() {
        QTest::addColumn<QByteArray>("monitor"); // the root window's _ICC_PROFILE; none when null
        QTest::addColumn<Pictures>("pictures");
        const QByteArray proPhoto = colours::profile("ProPhotoRGB"),
                         swapped = colours::profile("SwappedRedAndGreen"), sRgb = colours::profile("sRGB"),
                         swop = colours::ghostscriptProfile("default_cmyk"), table = colours::tableProfile();
        QVERIFY2(!proPhoto.isEmpty() && !swapped.isEmpty(), "colord's profiles are missing (colord-data)");
        QVERIFY2(!swop.isEmpty(), "ghostscript's profiles are missing (libgs-common)");
        const QColor photo(150, 100, 60), red(255, 0, 0);
        const std::array<int, 4> blue{216, 135, 0, 0}; // SWOP ink that Qt's formula shows as (39, 120, 255)
        const QSize size(800, 600);
        auto rgb = [&](QColor c, const QByteArray& icc) { return colours::solidJpeg(c, icc, size); };
        auto cmyk = [&](const QByteArray& icc) { return colours::solidCmykJpeg(blue, icc, size); };

        // Four pictures a row at most: the strip shows four cells.
        QTest::newRow("no monitor profile")
            << QByteArray()
            << Pictures{picture(rgb(red, swapped), {}), picture(rgb(photo, proPhoto), {}),
                        picture(rgb(photo, colours::brokenProfile()), {}, Profile::Broken),
                        picture(rgb(photo, {}), {})};
        QTest::newRow("no monitor profile, CMYK")
            << QByteArray() << Pictures{picture(cmyk(swop), {}), plainCmyk(blue, {})};
        QTest::newRow("monitor with red and green swapped")
            << swapped
            << Pictures{picture(rgb(red, sRgb), swapped), picture(rgb(photo, {}), swapped),
                        picture(rgb(photo, proPhoto), swapped)};
        QTest::newRow("monitor with red and green swapped, CMYK")
            << swapped << Pictures{picture(cmyk(swop), swapped), plainCmyk(blue, swapped)};
        QTest::newRow("broken monitor profile")
            << colours::brokenProfile()
            << Pictures{picture(rgb(photo, proPhoto), {}), picture(rgb(red, {}), {})};
        QTest::newRow("monitor profile of tables")
            << table
            << Pictures{picture(rgb(photo, proPhoto), table), picture(rgb(red, {}), table),
                        picture(cmyk(swop), table)};
    }

    void shown() {
        QFETCH(QByteArray, monitor);
        QFETCH(Pictures, pictures);
        for (const Picture& p : pictures)
            QVERIFY2(p.Meant.isValid() && p.Cell.isValid(), "jpgicc failed (liblcms2-utils)");
        QVERIFY(x11root::setProperty("_ICC_PROFILE", monitor));
        E2EProgram program;
        QVERIFY(QDir().mkpath(program.Folder() + "/pics"));
        for (int i = 0; i < pictures.size(); ++i)
            program.WriteFile(QString("pics/%1.jpg").arg(i), pictures[i].Bytes);
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"pics"}));

        for (int i = 0; i < pictures.size(); ++i) {
            if (i) program.Type("Right");
            const QColor expected = pictures[i].Meant;
            QTRY_VERIFY2_WITH_TIMEOUT(
                near(program.Shot().pixelColor(320, 240), expected, 6),
                qPrintable(QString("picture %1 shows %2 where %3 is meant")
                               .arg(i)
                               .arg(program.Shot().pixelColor(320, 240).name(), expected.name())),
                10000);
        }
        program.Type("BackSpace");
        // The strip as it was last seen, whether its cells came or not.
        const struct Saved {
            const E2EProgram& Program;
            ~Saved() {
                if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
                    Program.Shot().save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-colours-" +
                                        QString(QTest::currentDataTag()).replace(' ', '-') + ".png");
            }
        } saved{program};
        for (int i = 0; i < pictures.size(); ++i)
            QTRY_VERIFY2_WITH_TIMEOUT(
                stripShows(program.Shot(), pictures[i].Cell),
                qPrintable(QString("no cell shows %1 for picture %2").arg(pictures[i].Cell.name()).arg(i)),
                10000);
        QVERIFY(!program.ErrorBoxShown());
        QVERIFY(x11root::setProperty("_ICC_PROFILE", QByteArray()));
    }
};

QTEST_MAIN(E2EColours)
#include "tst_colours.moc"
