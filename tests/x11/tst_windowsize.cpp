// A new size of the window on a real X server: full screen and back, asked for by keys typed
// through the server. The picture decoded ahead is decoded again for the new size, so that the
// next step paints without decoding once the window has settled.
#include "PictureHelpers.h"
#include "TestSupport.h"
#include "ThumbnailList.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>

namespace {

void xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(10000);
}

// Keys typed through the X server's keyboard into the window.
void type(QWidget* w, const QString& key) {
    xdotool({"windowfocus", "--sync", QString::number(w->winId())});
    xdotool({"key", key});
}

} // namespace

class TestWindowSize : public QObject {
    Q_OBJECT
private slots:
    void nextPictureAfterFullScreenAndBack() {
        ShownWindow w(nullptr);
        const QString folder = QString::fromStdString(w.FolderPath()) + "pics";
        QDir().mkpath(folder);
        for (int i = 0; i < 4; ++i) {
            QFile f(folder + QString("/p%1.jpg").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(testpics::jpeg(testpics::solid(1600, 1200, i % 2 ? Qt::green : Qt::red)));
        }
        QFile ini(QString::fromStdString(w.FolderPath()) + "Sorvel.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Browsing]\nStartingSpeed=0\n");
        ini.close();
        ErrorRecorder box;
        w.Show({folder.toStdString()});
        QVERIFY(QTest::qWaitForWindowExposed(w.W.get()));
        const QSize screen = w->screen()->geometry().size();

        type(w.W.get(), "m");
        QTRY_COMPARE_WITH_TIMEOUT(w->Image->size(), screen, 10000);
        QVERIFY(settled(w.W.get()));
        type(w.W.get(), "Right");
        QTRY_COMPARE_WITH_TIMEOUT(w->List->ItemIndex(), 1, 10000);
        w->Image->repaint();
        QVERIFY(w->Cache->LastPaintFinal()); // decoded ahead for the new size
        QCOMPARE(w->Cache->DecodesForCurrent(), 0);

        type(w.W.get(), "m");
        QTRY_COMPARE_WITH_TIMEOUT(w->Image->size(), QSize(640, 480), 10000);
        QVERIFY(settled(w.W.get()));
        type(w.W.get(), "Right");
        QTRY_COMPARE_WITH_TIMEOUT(w->List->ItemIndex(), 2, 10000);
        w->Image->repaint();
        QVERIFY(w->Cache->LastPaintFinal()); // decoded ahead for the new size
        QCOMPARE(w->Cache->DecodesForCurrent(), 0);
        QVERIFY(box.Messages.empty());
    }
};

QTEST_MAIN(TestWindowSize)
#include "tst_windowsize.moc"
