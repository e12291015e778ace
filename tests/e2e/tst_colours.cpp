// Colours on the screen: pictures under colour profiles stepped through by the real program, the
// shown picture and the strip's cells read back from screenshots, against Qt's conversion of the
// same profiles. The monitor's profile goes where colour daemons put it, on the X server's root
// window, before the program starts.
#include "../ColourFixtures.h"
#include "../X11Root.h"
#include "E2E.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QDir>
#include <QTest>

namespace {

struct Picture {
    QColor Stored;
    QByteArray Icc; // none when empty
};
using Pictures = QList<Picture>;

// What the screen is sent for the picture: its colours converted from its profile to the
// monitor's (sRGB without one, or with a broken one); a picture without a profile as it is.
QColor meant(const Picture& p, const QByteArray& monitor) {
    const QColor decoded = QImage::fromData(colours::solidJpeg(p.Stored)).pixelColor(0, 0);
    const QColorSpace from = p.Icc.isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(p.Icc);
    if (!from.isValid()) return decoded;
    QColorSpace screen = monitor.isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(monitor);
    if (!screen.isValid()) screen = QColorSpace::SRgb;
    return from.transformationToColorSpace(screen).map(decoded);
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
                         swapped = colours::profile("SwappedRedAndGreen"), sRgb = colours::profile("sRGB");
        QVERIFY2(!proPhoto.isEmpty() && !swapped.isEmpty(), "colord's profiles are missing (colord-data)");
        const QColor photo(150, 100, 60), red(255, 0, 0);
        QTest::newRow("no monitor profile")
            << QByteArray()
            << Pictures{{red, swapped}, {photo, proPhoto}, {photo, colours::brokenProfile()}, {photo, {}}};
        QTest::newRow("monitor with red and green swapped")
            << swapped << Pictures{{red, sRgb}, {red, {}}, {photo, proPhoto}};
        QTest::newRow("broken monitor profile")
            << colours::brokenProfile() << Pictures{{photo, proPhoto}, {red, {}}};
    }

    void shown() {
        QFETCH(QByteArray, monitor);
        QFETCH(Pictures, pictures);
        QVERIFY(x11root::setProperty("_ICC_PROFILE", monitor));
        E2EProgram program;
        QVERIFY(QDir().mkpath(program.Folder() + "/pics"));
        for (int i = 0; i < pictures.size(); ++i)
            program.WriteFile(QString("pics/%1.jpg").arg(i),
                              colours::solidJpeg(pictures[i].Stored, pictures[i].Icc, {800, 600}));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"pics"}));

        QList<QColor> expectedColours;
        for (const Picture& p : pictures)
            expectedColours << meant(p, monitor);
        for (int i = 0; i < pictures.size(); ++i) {
            if (i) program.Type("Right");
            const QColor expected = expectedColours[i];
            QTRY_VERIFY2_WITH_TIMEOUT(
                near(program.Shot().pixelColor(320, 240), expected, 6),
                qPrintable(QString("picture %1 shows %2 where %3 is meant")
                               .arg(i)
                               .arg(program.Shot().pixelColor(320, 240).name(), expected.name())),
                10000);
        }
        program.Type("BackSpace");
        for (const QColor& c : expectedColours)
            QTRY_VERIFY_WITH_TIMEOUT(stripShows(program.Shot(), c), 10000);
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            program.Shot().save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-colours-" +
                                QString(QTest::currentDataTag()).replace(' ', '-') + ".png");
        QVERIFY(!program.ErrorBoxShown());
        QVERIFY(x11root::setProperty("_ICC_PROFILE", QByteArray()));
    }
};

QTEST_MAIN(E2EColours)
#include "tst_colours.moc"
