// The monitor's colour profile as the X server's root window carries it (_ICC_PROFILE), read by the
// platform layer on the window's thread; the screen's colour profile follows it from its first
// reading until the screen changes.
#include "ColourFixtures.h"
#include "X11Root.h"
#include "engine/ColourSpace.h"

#include <QGuiApplication>
#include <QTest>
#include <QThread>

class TestMonitorProfile : public QObject {
    Q_OBJECT
private slots:
    void readFromTheRootWindow() {
        const QByteArray proPhoto = colours::profile("ProPhotoRGB");
        QVERIFY(!proPhoto.isEmpty());
        QVERIFY(x11root::setProperty("_ICC_PROFILE", QByteArray()));
        QCOMPARE(engine::x11MonitorProfile(), QByteArray());

        QVERIFY(x11root::setProperty("_ICC_PROFILE", proPhoto));
        QCOMPARE(engine::x11MonitorProfile(), proPhoto);
        // Asked on another thread first, it is not read there: sRGB until the window's thread asks.
        engine::ColourProfile onWorker;
        QThread* worker = QThread::create([&] { onWorker = engine::screenProfile(); });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(onWorker, engine::ColourProfile::SRgb());
        QCOMPARE(engine::screenProfile().ColorSpace(), QColorSpace::fromIccProfile(proPhoto));

        // Read once: a profile put there later counts from the next change of screen.
        QVERIFY(x11root::setProperty("_ICC_PROFILE", colours::brokenProfile()));
        QCOMPARE(engine::x11MonitorProfile(), colours::brokenProfile());
        QCOMPARE(engine::screenProfile().ColorSpace(), QColorSpace::fromIccProfile(proPhoto));
        QVERIFY(x11root::setProperty("_ICC_PROFILE", QByteArray()));
    }
};

QTEST_MAIN(TestMonitorProfile)
#include "tst_monitorprofile.moc"
