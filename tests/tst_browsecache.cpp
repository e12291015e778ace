// What the picture area shows at every moment: a jump or a held key shows the new picture's
// preview (or keeps the old picture) until its sharp bitmap lands, never a black window; the picture
// itself, never the camera's stale thumbnail; a failed decode marks only its own picture; leaving
// zoom shows the whole fitted picture at once; a zoomed picture reaches the window's last row.
#include "PictureHelpers.h"
#include "TestSupport.h"
#include "ThumbnailList.h"
#include "Tunables.h"
#include "toolkit/Keys.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QWheelEvent>
#include <atomic>
#include <optional>
#include <set>

using testpics::near;

namespace {

const auto& Colors = testpics::SixColours;
// The camera's thumbnails have a colour of their own, as a photo edited since it was taken does:
// a preview tells itself apart from the picture.
const QColor Stale[] = {Qt::darkRed,    Qt::darkGreen, Qt::darkBlue,
                        Qt::darkYellow, Qt::darkCyan,  Qt::darkMagenta};

using testpics::picturePath;

// A window on the preparation screen over `n` solid pictures of `size`, all loaded, each with a
// camera thumbnail of `thumb` size when it is given, row `broken` without the tables to decode its
// pixels; every step a single step.
struct Pictures {
    ShownWindow w{nullptr};
    QString Folder = QString::fromStdString(w.FolderPath()) + "pics";
    Pictures(int n, QSize size, QSize thumb = {}, const QByteArray& ini = {}, int broken = -1) {
        QDir().mkpath(Folder);
        for (int i = 0; i < n; ++i) {
            QByteArray bytes = testpics::jpeg(testpics::solid(size.width(), size.height(), Colors[i % 6]));
            if (i == broken) bytes = testpics::withoutQuantTables(bytes);
            if (thumb.isValid())
                bytes = testpics::withExifThumbnail(
                    bytes, testpics::jpeg(testpics::solid(thumb.width(), thumb.height(), Stale[i % 6])));
            writeFile(picturePath(Folder, i), bytes);
        }
        writeFile(QString::fromStdString(w.FolderPath()) + "Sorvel.ini",
                  "[Browsing]\nAlwaysList=1\nStartingSpeed=0\n" + ini);
        w.Show({Folder.toStdString()});
        w->Cache->SetClock([now = qint64(0)]() mutable { return now += 1000; });
        QTRY_COMPARE_WITH_TIMEOUT(w->List->Count(), n, 10000);
        QTRY_VERIFY(w->Queue->IsEmpty());
    }
    TMF* operator->() const { return w.W.get(); }
    TMF* get() const { return w.W.get(); }
};

// The window showing `picture` alone, strip A hidden, full screen when asked, settled.
bool showOne(ShownWindow& w, const QImage& picture, bool fullScreen = false) {
    const QString folder = QString::fromStdString(w.FolderPath()) + "pics";
    if (!QDir().mkpath(folder)) return false;
    writeFile(folder + "/p.jpg", testpics::jpeg(picture));
    writeFile(QString::fromStdString(w.FolderPath()) + "Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
    if (QTest::currentTestFailed()) return false;
    w.Show({folder.toStdString()});
    w->InfoAclick();
    if (fullScreen) w->MNmaximClick();
    return QTest::qWaitForWindowExposed(w.W.get()) && settled(w.W.get());
}

// The window as it is painted now, before any decode under way can land.
QImage shot(TMF* w) {
    return w->grab().toImage();
}

bool isBlack(QColor c) {
    return c.red() + c.green() + c.blue() < 30;
}

// Holds both workers of the window's queue until released, so that nothing decoded lands meanwhile.
struct HeldWorkers {
    std::shared_ptr<QSemaphore> Gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> Reading = std::make_shared<std::atomic<int>>(0);
    explicit HeldWorkers(engine::DecodeQueue* queue) {
        for (int i = 0; i < 2; ++i) {
            engine::DecodeJob job;
            job.Source = QRect(0, 0, 1, 1);
            job.Size = QSize(1, 1);
            job.Fetch = [gate = Gate, reading = Reading] {
                ++*reading;
                if (gate->tryAcquire(1, 10000)) gate->release();
                return QByteArray();
            };
            queue->Add(-1, job, {}, {});
        }
    }
    ~HeldWorkers() { Release(); }
    void Release() {
        if (Gate->available() == 0) Gate->release();
    }
};

void key(TMF* w, Qt::Key k, QEvent::Type type = QEvent::KeyPress, bool repeat = false) {
    QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class TestBrowseCache : public QObject {
    Q_OBJECT
private slots:
    void init() { QApplication::setActiveWindow(nullptr); }

    // A key the server repeats arrives as a release and a press of the same time when the toolkit
    // did not see them together: still a held key, whose steps wait for its release, those shown
    // after the key's handling too.
    void repeatedKeyIsHeldWhateverTheToolkitSays_data() {
        QTest::addColumn<int>("pressKey");
        QTest::addColumn<quint64>("pressTime");
        QTest::addColumn<bool>("held");
        QTest::newRow("press at the release's time") << int(Qt::Key_Right) << quint64(1040) << true;
        QTest::newRow("a tap 60 ms later") << int(Qt::Key_Right) << quint64(1100) << false;
        QTest::newRow("another key at that time") << int(Qt::Key_Left) << quint64(1040) << false;
        QTest::newRow("time unknown") << int(Qt::Key_Right) << quint64(0) << false;
    }
    void repeatedKeyIsHeldWhateverTheToolkitSays() {
        QFETCH(int, pressKey);
        QFETCH(quint64, pressTime);
        QFETCH(bool, held);
        qint64 now = 0;
        TStepRhythm rhythm([&] { return now; });
        rhythm.KeyPressed(false, Qt::Key_Right, 1000);
        QCOMPARE(rhythm.Stepped(), 0);
        rhythm.KeyHandled();
        rhythm.KeyReleased(Qt::Key_Right, 1040);
        now += 60; // later than a burst's steps
        rhythm.KeyPressed(false, pressKey, pressTime ? pressTime : 0);
        QCOMPARE(rhythm.Stepped(), held ? HeldKeyMs : 0);
        rhythm.KeyHandled();
        now += 60; // a step shown once its file was read again, after the key's handling
        QCOMPARE(rhythm.Stepped(), held ? HeldKeyMs : 0);
        QCOMPARE(rhythm.KeyReleased(pressKey, 2000), held);
        now += 60;
        QCOMPARE(rhythm.Stepped(), 0);
    }

    // A jump draws at once the best bitmap of the new picture at hand, scaled to its fitted size:
    // the camera's thumbnail, or the strip cell's bitmap; with nothing at hand the old picture
    // stays. Then the sharp picture. Never black.
    // A camera thumbnail of other proportions than its photo's (an edited photo's stale one, with
    // black bars) is never a preview: the jump is then as without one.
    void jumpsShowAPreviewOrTheOldPicture_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QSize>("size");
        for (bool camera : {false, true}) {
            const char* kind = camera ? "camera thumbnails" : "no camera thumbnails";
            QTest::addRow("End in the strip, %s", kind) << "End" << 0 << camera << QSize(1600, 1200);
            QTest::addRow("Home in the strip, %s", kind) << "Home" << 9 << camera << QSize(1600, 1200);
            QTest::addRow("Page Down in the strip, %s", kind) << "PgDown" << 0 << camera << QSize(1600, 1200);
            QTest::addRow("a click on a far thumbnail, %s", kind)
                << "click 3" << 0 << camera << QSize(1600, 1200);
            QTest::addRow("chord to the first, %s", kind)
                << "middle+left" << 9 << camera << QSize(1600, 1200);
            QTest::addRow("chord to the last, %s", kind)
                << "middle+right" << 0 << camera << QSize(1600, 1200);
        }
        QTest::newRow("End, 4:3 camera thumbnails of 3:2 photos") << "End" << 0 << true << QSize(1800, 1200);
        QTest::newRow("a click, 4:3 camera thumbnails of 3:2 photos")
            << "click 3" << 0 << true << QSize(1800, 1200);
    }
    void jumpsShowAPreviewOrTheOldPicture() {
        QFETCH(QString, how);
        QFETCH(int, from);
        QFETCH(bool, camera);
        QFETCH(QSize, size);
        ErrorRecorder box;
        Pictures s(12, size, camera ? QSize(160, 120) : QSize());
        camera = camera && engine::sameProportions(QSize(160, 120), size);
        TMF* w = s.get();
        w->SLstart->Click();
        w->List->SetItemIndex(from);
        w->ListClick();
        w->OdkClick(); // the strip, with the focus
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(settled(w));

        if (how.startsWith("click")) {
            QTest::mouseClick(w->List->viewport(), Qt::LeftButton, {},
                              w->List->ItemRect(how.mid(6).toInt()).center());
        } else if (how.startsWith("middle")) {
            QTest::mousePress(w->Image, Qt::MiddleButton, {}, QPoint(100, 100));
            QTest::mouseClick(w->Image, how.endsWith("left") ? Qt::LeftButton : Qt::RightButton, {},
                              QPoint(100, 100));
            QTest::mouseRelease(w->Image, Qt::MiddleButton, {}, QPoint(100, 100));
        } else {
            QTest::keyClick(w->List, how == "End"    ? Qt::Key_End
                                     : how == "Home" ? Qt::Key_Home
                                                     : Qt::Key_PageDown);
        }
        const int at = w->List->ItemIndex();
        QVERIFY(std::abs(at - from) > 1);
        const bool cellAtHand =
            !w->List->Thumbnails()->Items(at)->Picture()->Decoder()->CachedBitmap().isNull();
        const QColor expected = camera ? Stale[at % 6] : cellAtHand ? Colors[at % 6] : Colors[from % 6];
        const QImage now = shot(w);
        // The whole picture, left of the strip.
        const QRect fit = toolkit::fitPicture(size.width(), size.height(), 640, 480);
        const QRect inside = fit.adjusted(3, 8, -3, -3) & QRect(0, 0, 471, 480); // clear of strip A
        for (QPoint p : {QPoint(240, 240), inside.topLeft(), inside.bottomLeft(), inside.topRight(),
                         inside.bottomRight()})
            QVERIFY2(near(now.pixel(p), expected), qPrintable(now.pixelColor(p).name()));
        QCOMPARE(w->Cache->LastPaintPreview(), camera || cellAtHand);

        QVERIFY(settled(w));
        QVERIFY(near(shot(w).pixel(240, 240), Colors[at % 6]));
        QVERIFY(box.Messages.empty());
    }

    // A held step key flips through previews of the pictures it passes over, their camera's
    // thumbnails or quick decodes of their own, shown as they come and never an older after a newer;
    // strip C always names the picture that the area shows. When the key is let go the picture
    // where it stopped comes sharp.
    void heldKeyFlipsThroughPreviews_data() {
        QTest::addColumn<bool>("camera");
        QTest::newRow("camera thumbnails") << true;
        QTest::newRow("no camera thumbnails") << false;
    }
    void heldKeyFlipsThroughPreviews() {
        QFETCH(bool, camera);
        Pictures s(12, QSize(1600, 1200), camera ? QSize(160, 120) : QSize());
        TMF* w = s.get();
        w->MNinfoClick(); // file names in strip C
        w->SLstart->Click();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(settled(w));
        qint64 now = 0;
        w->Cache->SetClock([&] { return now; });
        auto named = [&] { // the row that strip C names
            for (int i = 0; i < w->List->Count(); ++i)
                if (w->StripText(StripC) == w->List->Thumbnails()->Items(i)->Filename()) return i;
            return -1;
        };
        int last = 0;
        std::set<int> seen;
        for (int i = 1; i <= 8; ++i) {
            now += 40;
            key(w, Qt::Key_Right, QEvent::KeyPress, i > 1);
            QCOMPARE(w->List->ItemIndex(), i);
            // The workers are the previews': the picture before goes on without a decode.
            if (i > 2) QVERIFY(!w->Cache->FittedPending(i - 1));
            QTest::qWait(40); // the system's next repeat; decodes land meanwhile
            const int row = named();
            QVERIFY2(row >= last && row <= i, qPrintable(QString("%1 after %2").arg(row).arg(i)));
            const QColor c = shot(w).pixelColor(240, 240);
            QVERIFY2(near(c.rgb(), camera ? Stale[row % 6] : Colors[row % 6]) ||
                         near(c.rgb(), Colors[row % 6]),
                     qPrintable(QString("%1 for %2").arg(c.name()).arg(row)));
            last = row;
            seen.insert(row);
        }
        QVERIFY2(seen.size() > 2, "some of the pictures passed over were shown");
        key(w, Qt::Key_Right, QEvent::KeyRelease);
        QVERIFY(settled(w));
        QVERIFY(near(shot(w).pixel(240, 240), Colors[8 % 6]));
        QCOMPARE(named(), 8);
    }

    // The camera's thumbnail has the photo's proportions and enough pixels for the window, but the
    // photo was edited since: the window shows the photo, fitted, full screen and zoomed.
    void pictureIsNeverTheCameraThumbnail_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("window") << "window";
        QTest::newRow("full screen") << "full screen";
        QTest::newRow("zoomed") << "zoomed";
    }
    void pictureIsNeverTheCameraThumbnail() {
        QFETCH(QString, where);
        Pictures s(1, QSize(1200, 800), QSize(640, 427));
        TMF* w = s.get();
        w->SLstart->Click();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        if (where == "full screen") w->MNmaximClick();
        if (where == "zoomed") w->MNzoomClick();
        QVERIFY(settled(w));
        const QImage now = shot(w);
        const QPoint middle = now.rect().center();
        QVERIFY2(near(now.pixel(middle), Colors[0]), qPrintable(now.pixelColor(middle).name()));
    }

    // A step to a picture whose file changed after its bytes were let go fails once they are read
    // again, and the picture before stays; the decode ahead of the changed one then fails. That failure is
    // its own: the picture on screen is still drawn sharp, also after a zoom.
    void failureLandsOnItsOwnPicture() {
        ErrorRecorder box;
        Pictures s(3, QSize(320, 240), {}, "PictureMemory=0\n");
        TMF* w = s.get();
        TThumbnail* changed = w->List->Thumbnails()->Items(1);
        QTRY_VERIFY(!changed->Picture()->Bytes()->Held());
        writeFile(picturePath(s.Folder, 1), "not a picture any more");

        HeldWorkers held(w->List->Decodes());
        QTRY_COMPARE(held.Reading->load(), 2);
        w->SLstart->Click(); // picture 0; its decode, or the one ahead of picture 1, waits
        const toolkit::TGraphic* first = w->Image->Picture.Graphic();
        toolkit::dispatch([&] { w->DoTimer(); });
        // The bytes are read again on a worker of their own, not the decodes' held ones.
        QTRY_COMPARE(box.Messages, std::vector<std::string>{"Could not load image. Invalid format."});
        QCOMPARE(w->List->ItemIndex(), 1);
        QCOMPARE(w->Image->Picture.Graphic(), first);

        held.Release();
        QVERIFY(settled(w));
        QCOMPARE(w->Cache->Current(), 0);
        w->MNzoomClick();
        QVERIFY(settled(w)); // zoomed and painted from its own decode
        w->MNzoomClick();
        QVERIFY(settled(w));
        QVERIFY(near(shot(w).pixel(320, 240), Colors[0]));
    }

    // A JPEG whose header reads but whose pixels do not decode is refused as a file that is no
    // picture, wherever its failure comes first: the box, and the picture before stays with its
    // texts. The failure is remembered: showing it again fails at once and decodes nothing; its cell
    // is an empty cell with its caption.
    void undecodablePictureSaysSo_data() {
        QTest::addColumn<QString>("first"); // where the failure comes first
        QTest::newRow("a decode ahead") << "ahead";
        QTest::newRow("its own decode") << "own";
        QTest::newRow("zoom") << "zoom";
        QTest::newRow("its cell") << "cell";
    }
    void undecodablePictureSaysSo() {
        QFETCH(QString, first);
        ErrorRecorder box;
        Pictures s(6, QSize(1600, 1200), {}, {}, 1);
        TMF* w = s.get();
        const engine::PictureDecoder* broken = w->List->Thumbnails()->Items(1)->Picture()->Decoder();
        QVERIFY(broken && !broken->Undecodable()); // its header reads
        w->MNinfoClick();
        std::optional<HeldWorkers> held;
        if (first == "own" || first == "zoom") held.emplace(w->List->Decodes());
        w->SLstart->Click();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const std::string name0 = w->List->Thumbnails()->Items(0)->Filename();
        if (first == "ahead") {
            QVERIFY(settled(w));
            QTRY_VERIFY(broken->Undecodable()); // decoded ahead: silently
        } else if (first == "cell") {
            w->OdkClick();
            QTRY_VERIFY(broken->Undecodable());
            const QImage cells = w->List->viewport()->grab().toImage();
            const QColor cell = cells.pixelColor(w->List->ItemRect(1).center());
            QVERIFY2(!isBlack(cell), qPrintable(cell.name()));
            for (const QColor& c : Colors)
                QVERIFY2(!near(cell, c), qPrintable(cell.name()));
            w->OdkClick();
            QVERIFY(settled(w));
        }
        QVERIFY(box.Messages.empty());
        toolkit::dispatch([&] { w->DoTimer(); });
        if (first == "zoom") w->MNzoomClick();
        if (held) held->Release();
        QTRY_COMPARE(box.Messages, std::vector<std::string>{"Could not load image. Invalid format."});
        QCOMPARE(w->List->ItemIndex(), 1); // the selection has moved
        QCOMPARE(int(w->Zoom.Factor), 0);
        QVERIFY(settled(w));
        QVERIFY(near(shot(w).pixel(240, 240), Colors[0]));
        QCOMPARE(w->StripText(StripC), name0);
        QCOMPARE(w->Cache->Shown(), 0);

        // Shown again, by a step or a click on its cell: the box at once, nothing decoded.
        const int decodes = w->List->Decodes()->StartedCount();
        box.Messages.clear();
        toolkit::dispatch([&] {
            w->List->SetItemIndex(0);
            w->DoTimer();
        });
        QCOMPARE(box.Messages, std::vector<std::string>{"Could not load image. Invalid format."});
        QCOMPARE(w->List->Decodes()->StartedCount(), decodes);
        QCOMPARE(w->StripText(StripC), name0);
        QVERIFY(near(shot(w).pixel(240, 240), Colors[0]));
        // Stepping goes on past it.
        toolkit::dispatch([&] { w->DoTimer(); });
        QVERIFY(settled(w));
        QVERIFY(near(shot(w).pixel(240, 240), Colors[2]));
        QCOMPARE(w->StripText(StripC), w->List->Thumbnails()->Items(2)->Filename());
    }

    // Every way out of zoom mode, from every factor, shows the whole fitted picture at once: its
    // four quadrants at the window's corners, sharp.
    void leavingZoomShowsTheWholePicture_data() {
        QTest::addColumn<int>("factor");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("fullScreen");
        for (int factor : {2, 4, 8, 128})
            for (const char* way : {"Esc", "Backspace", "Y", "Z", "right click", "middle click", "handle",
                                    "keypad minus", "Ctrl wheel towards"})
                QTest::addRow("x%d, %s", factor, way) << factor << QString(way) << false;
        QTest::newRow("full screen, x4, Esc") << 4 << "Esc" << true;
        QTest::newRow("full screen, x128, right click") << 128 << "right click" << true;
    }
    void leavingZoomShowsTheWholePicture() {
        QFETCH(int, factor);
        QFETCH(QString, way);
        QFETCH(bool, fullScreen);
        ShownWindow w(nullptr);
        QVERIFY(showOne(w, testpics::quadrants(2000, 1500), fullScreen));
        w->MNzoomClick();
        while (w->Zoom.Factor < factor)
            w->ZoomIn();
        QVERIFY(settled(w.W.get()));

        const QPoint middle = w->Image->mapFrom(w.W.get(), w->rect().center());
        if (way == "Esc") QTest::keyClick(w.W.get(), Qt::Key_Escape);
        if (way == "Backspace") QTest::keyClick(w.W.get(), Qt::Key_Backspace);
        if (way == "Y") QTest::keyClick(w.W.get(), Qt::Key_Y);
        if (way == "Z") QTest::keyClick(w.W.get(), Qt::Key_Z);
        if (way == "right click") QTest::mouseClick(w->Image, Qt::RightButton, {}, middle);
        if (way == "middle click") QTest::mouseClick(w->Image, Qt::MiddleButton, {}, middle);
        if (way == "handle") w->Odk1->Click();
        while (way == "keypad minus" && w->Zoom.Factor)
            QTest::keyClick(w.W.get(), Qt::Key_Minus, Qt::KeypadModifier);
        while (way == "Ctrl wheel towards" && w->Zoom.Factor) {
            QWheelEvent e(QPointF(100, 100), w->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w.W.get(), &e);
        }
        QCOMPARE(int(w->Zoom.Factor), 0);

        const QImage now = shot(w.W.get());
        const QRect fit = toolkit::fitPicture(2000, 1500, w->width(), w->height());
        const QRect inside = fit.adjusted(50, 50, -50, -50); // clear of the handle and the strips
        QVERIFY(near(now.pixel(inside.topLeft()), Qt::red));
        QVERIFY(near(now.pixel(inside.topRight()), Qt::blue));
        QVERIFY(near(now.pixel(inside.bottomLeft()), Qt::green));
        QVERIFY(near(now.pixel(inside.bottomRight()), Qt::yellow));
        QVERIFY(w->Cache->LastPaintFinal());
    }

    // Zoomed and panned to the bottom (or far right), the picture covers the window's last row (or
    // column), whatever the rounding of the zoomed size.
    void zoomedPictureReachesTheLastRow_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("factor");
        QTest::addColumn<int>("keyToPan");
        QTest::newRow("2400 x 1600, x4, panned down") << QSize(2400, 1600) << 4 << int(Qt::Key_Down);
        QTest::newRow("2400 x 1600, x16, panned down") << QSize(2400, 1600) << 16 << int(Qt::Key_Down);
        QTest::newRow("2400 x 1600, x8, panned down") << QSize(2400, 1600) << 8 << int(Qt::Key_Down);
        QTest::newRow("20000 x 800, x128, panned down") << QSize(20000, 800) << 128 << int(Qt::Key_Down);
        QTest::newRow("1601 x 2400, x4, panned right") << QSize(1601, 2400) << 4 << int(Qt::Key_Right);
    }
    void zoomedPictureReachesTheLastRow() {
        QFETCH(QSize, picture);
        QFETCH(int, factor);
        QFETCH(int, keyToPan);
        ShownWindow w(nullptr);
        QVERIFY(showOne(w, testpics::solid(picture.width(), picture.height(), Qt::red)));
        w->MNzoomClick();
        while (w->Zoom.Factor < factor)
            w->ZoomIn();
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(w.W.get(), Qt::Key(keyToPan));
        QVERIFY(settled(w.W.get()));
        const QImage now = shot(w.W.get());
        const bool down = keyToPan == Qt::Key_Down;
        for (int along : {50, 100, 320, 470}) { // clear of the handle in the top right corner
            const QPoint p = down ? QPoint(along, now.height() - 1) : QPoint(now.width() - 1, along);
            QVERIFY2(near(now.pixel(p), Qt::red), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
        }
    }
};

QTEST_MAIN(TestBrowseCache)
#include "tst_browsecache.moc"
