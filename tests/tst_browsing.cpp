// Browsing: the speed state, stepping, showing a thumbnail, the loading pipeline and the start of
// browsing, and the image control's fit.
#include "PictureHelpers.h"
#include "TestSupport.h"
#include "ThumbnailList.h"
#include "toolkit/Files.h"

#include <QDir>
#include <QFile>

namespace {

const auto& Colors = testpics::SixColours;
using testpics::makePictures;

void writeIni(const ShownWindow& w, const QByteArray& text) {
    QFile f(QString::fromStdString(w.FolderPath() + "Sorvel.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray glyph(TLabel* l) {
    return QByteArray::fromStdString(l->Caption());
}

// A clock on which every reading is a second after the one before: every step is a single step.
void stepsFarApart(TMF* w) {
    w->Cache->SetClock([now = qint64(0)]() mutable { return now += 1000; });
}

// A browsing window over `n` pictures that have all been loaded, at the given speed, not stepped yet.
struct Browsing {
    ShownWindow w{nullptr};
    Browsing(int n, int speed = 0) {
        const QString folder = QString::fromStdString(w.FolderPath()) + "pics";
        makePictures(folder, n);
        writeIni(w, "[Browsing]\nAlwaysList=1\nStartingSpeed=" + QByteArray::number(speed) + "\n");
        w.Show({folder.toStdString()});
        stepsFarApart(w.W.get());
        QTRY_VERIFY(w->Queue->IsEmpty());
        QTRY_COMPARE(w->List->Count(), n);
    }
};

// How many fitted decodes the picture on screen has asked for since it was put up.
int shownDecodes(TMF* w) {
    return w->Cache->DecodesForCurrent();
}

} // namespace

class TestBrowsing : public QObject {
    Q_OBJECT
private slots:
    // Rows: the state before (current, previous), the value chosen, and what follows.
    void setSpeed_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("newCurrent");
        QTest::addColumn<int>("newPrevious");
        QTest::addColumn<QString>("stripA");
        QTest::newRow("stepping, pause") << 5 << 0 << 0 << 0 << 5 << "manual browsing";
        QTest::newRow("paused, resume") << 0 << 5 << 0 << 5 << 0 << "browsing (speed 5)";
        QTest::newRow("manual stays manual") << 0 << 0 << 0 << 0 << 0 << "manual browsing";
        QTest::newRow("paused, another speed") << 0 << 5 << 7 << 7 << 0 << "browsing (speed 7)";
        QTest::newRow("stepping, another speed") << 3 << 0 << 10 << 10 << 3 << "browsing (speed 10)";
        QTest::newRow("the same speed") << 4 << 0 << 4 << 4 << 4 << "browsing (speed 4)";
        QTest::newRow("manual, a speed") << 0 << 0 << 1 << 1 << 0 << "browsing (speed 1)";
    }
    void setSpeed() {
        QFETCH(int, current);
        QFETCH(int, previous);
        QFETCH(int, value);
        QFETCH(int, newCurrent);
        QFETCH(int, newPrevious);
        QFETCH(QString, stripA);
        ShownWindow w;
        w->CurSpeed = uint8_t(current);
        w->PrevSpeed = uint8_t(previous);
        w->ListStepper->SetInterval(current * 1000);
        w->ListStepper->SetEnabled(current > 0);
        w->SetSpeed(uint8_t(value));
        QCOMPARE(int(w->CurSpeed), newCurrent);
        QCOMPARE(int(w->PrevSpeed), newPrevious);
        QCOMPARE(glyph(w->SpeedLabels[size_t(newCurrent)]), QByteArray(1, char(139 + newCurrent)));
        if (newPrevious != newCurrent)
            QCOMPARE(glyph(w->SpeedLabels[size_t(newPrevious)]), QByteArray(1, char(128 + newPrevious)));
        QCOMPARE(w->ListStepper->Interval(), newCurrent * 1000);
        QCOMPARE(w->ListStepper->Enabled(), newCurrent > 0);
        QCOMPARE(QString::fromStdString(w->StripText(StripA)), stripA);
    }

    // Choosing the running speed again lets the running period go on.
    void sameSpeedKeepsThePeriod() {
        ShownWindow w;
        w->SetSpeed(9);
        QTest::qWait(200);
        const int left = w->ListStepper->RemainingTime();
        w->SetSpeed(9);
        QVERIFY(w->ListStepper->RemainingTime() <= left);
        QTest::mouseClick(w->MNspeed2, Qt::LeftButton);
        QCOMPARE(int(w->CurSpeed), 2);
        QCOMPARE(int(w->PrevSpeed), 9);
    }

    void stepping() {
        Browsing b(3, 4);
        TMF* w = b.w.W.get();
        w->SLstart->Click();
        QCOMPARE(w->List->ItemIndex(), 0);
        QCOMPARE(w->StripText(StripA), std::string("browsing (speed 4)"));
        QVERIFY(w->ListStepper->Enabled());
        w->BackTimer(); // at the first picture: nothing at all
        QCOMPARE(w->List->ItemIndex(), 0);
        w->DoTimer();
        w->DoTimer();
        QCOMPARE(w->List->ItemIndex(), 2);
        w->DoTimer(); // past the last: pause and report
        QCOMPARE(w->List->ItemIndex(), 2);
        QCOMPARE(int(w->CurSpeed), 0);
        QCOMPARE(int(w->PrevSpeed), 4);
        QCOMPARE(w->StripText(StripA), std::string("manual browsing"));
        QCOMPARE(w->StripText(StripB), std::string("browsing finished"));
        w->ShowInfo(StripB, "x");
        w->DoTimer(); // at speed 0 only strip B
        QCOMPARE(int(w->PrevSpeed), 4);
        QCOMPARE(w->StripText(StripB), std::string("browsing finished"));
        w->BackTimer();
        QCOMPARE(w->List->ItemIndex(), 1);
    }

    void emptyList() {
        ShownWindow w;
        w->SetSpeed(3);
        w->BackTimer();
        QCOMPARE(int(w->CurSpeed), 3);
        w->DoTimer();
        QCOMPARE(int(w->CurSpeed), 0);
        QCOMPARE(w->StripText(StripB), std::string("browsing finished"));
    }

    // Strip B shows an alias caption (tag 1) only; strip C the file name while the display is on.
    void showingAThumbnail() {
        Browsing b(2);
        TMF* w = b.w.W.get();
        w->List->Thumbnails()->Items(1)->SetCaption("Beach");
        w->List->Thumbnails()->Items(1)->SetTag(1);
        w->SLstart->Click();
        QVERIFY(!w->InfoB0->Visible());
        QVERIFY(!w->InfoC0->Visible());
        QVERIFY(w->Image->Picture.Graphic() && !w->Image->Picture.Graphic()->Empty());
        w->MNinfo2->Hide(); // the file-name display on
        w->DoTimer();
        QVERIFY(onScreen(w));
        QCOMPARE(w->StripText(StripB), std::string("Beach"));
        QCOMPARE(w->StripText(StripC), w->List->Thumbnails()->Items(1)->Filename());
        QVERIFY(w->InfoC0->Visible());
        w->MNinfo2->Show();
        w->List->SetItemIndex(0);
        w->ListClick();
        QVERIFY(onScreen(w));
        QVERIFY(!w->InfoB0->Visible());
        QVERIFY(!w->InfoC0->Visible());
    }

    // A file with a picture's name that is no picture: it still becomes a thumbnail; showing it
    // raises into the error box, the picture before stays, and stepping goes on.
    void undecodableThumbnail() {
        ShownWindow w(nullptr);
        const QString folder = QString::fromStdString(w.FolderPath()) + "pics";
        makePictures(folder, 3);
        QFile bad(folder + "/p01.jpg");
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("this is no picture");
        bad.close();
        writeIni(w, "[Browsing]\nStartingSpeed=1\nPreloaded=10\n");
        ErrorRecorder box;
        w.Show({folder.toStdString()});
        QCOMPARE(w->List->Count(), 3);
        QVERIFY(w->List->Thumbnails()->Items(1)->Picture()->Empty());
        QCOMPARE(w->List->Thumbnails()->Items(1)->Caption(), std::string("p01"));
        QCOMPARE(w->List->ItemIndex(), 0);
        const toolkit::TGraphic* first = w->Image->Picture.Graphic();
        QTRY_COMPARE_WITH_TIMEOUT(box.Messages.size(), size_t(1), 5000);
        QCOMPARE(box.Messages[0], std::string("Could not load image. Invalid format."));
        QCOMPARE(w->List->ItemIndex(), 1);
        QCOMPARE(w->Image->Picture.Graphic(), first);
        QTRY_COMPARE_WITH_TIMEOUT(w->List->ItemIndex(), 2, 5000);
        QVERIFY(w->Image->Picture.Graphic() != first);
    }

    // The side menu opened and closed, by Backspace or a right click, on the preparation screen
    // with thumbnails loaded and while browsing: the strip takes the focus and Qt makes a row
    // current, which is no click of the user's. No error box, and the shown picture stays.
    void menuOpensAndClosesQuietly_data() {
        QTest::addColumn<bool>("browsing");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("preparation screen, Backspace") << false << true;
        QTest::newRow("preparation screen, right click") << false << false;
        QTest::newRow("browsing, Backspace") << true << true;
        QTest::newRow("browsing, right click") << true << false;
    }
    void menuOpensAndClosesQuietly() {
        QFETCH(bool, browsing);
        QFETCH(bool, byKey);
        ErrorRecorder box;
        Browsing b(3);
        TMF* w = b.w.W.get();
        if (browsing) {
            w->SLstart->Click();
            w->DoTimer();
        }
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        const toolkit::TGraphic* shown = w->Image->Picture.Graphic();
        const int index = w->List->ItemIndex();
        for (int i = 0; i < 4; ++i) {
            if (byKey)
                QTest::keyClick(w, Qt::Key_Backspace);
            else
                QTest::mouseClick(w->Image, Qt::RightButton, {}, QPoint(100, 100));
            QCOMPARE(w->Menu->Visible(), i % 2 == 0);
            if (w->Menu->Visible()) QTRY_VERIFY(w->List->hasFocus());
            QCoreApplication::processEvents();
        }
        QCOMPARE(box.Messages, std::vector<std::string>());
        QCOMPARE(w->Image->Picture.Graphic(), shown);
        QCOMPARE(w->List->ItemIndex(), index);
    }

    // A "?" is cut only from an alias: a file name that holds one is captioned whole, untagged.
    void questionMarkInFileName() {
        ShownWindow w(nullptr);
        const std::string folder = w.FolderPath() + "pics";
        makePictures(QString::fromStdString(folder), 1);
        QVERIFY(QFile::rename(QString::fromStdString(folder + "/p00.jpg"),
                              QString::fromStdString(folder + "/Why?.jpg")));
        QVERIFY(QFile::copy(QString::fromStdString(folder + "/Why?.jpg"),
                            QString::fromStdString(folder + "/So?.jpg")));
        writeIni(w, QByteArray("[Browsing]\nStartingSpeed=0\n[Alias]\n") + QByteArray::fromStdString(folder) +
                        "/So?.jpg=Yes?No\n");
        w.Show({folder});
        QCOMPARE(w->List->Count(), 2);
        TThumbnail* plain = w->List->Thumbnails()->Items(1);
        QCOMPARE(plain->Caption(), std::string("Why?"));
        QCOMPARE(plain->Tag(), 0);
        TThumbnail* aliased = w->List->Thumbnails()->Items(0);
        QCOMPARE(aliased->Caption(), std::string("Yes"));
        QCOMPARE(aliased->Tag(), 1);
    }

    // Three pictures, Preloaded 5: the wait ends when the queue is empty; no suffix on strip A.
    void fewerThanPreloaded() {
        ShownWindow w(nullptr);
        makePictures(QString::fromStdString(w.FolderPath()) + "pics", 3);
        writeIni(w, "[Browsing]\nStartingSpeed=0\n");
        w.Show({w.FolderPath() + "pics"});
        QCOMPARE(w->List->Count(), 3);
        QVERIFY(w->Queue->IsEmpty());
        QCOMPARE(w->List->ItemIndex(), 0);
        QCOMPARE(w->StripText(StripA), std::string("manual browsing"));
        QVERIFY(!w->SourceList->Visible() && !w->SLstart->Visible() && !w->SL1->Visible());
        QVERIFY(w->Odk0->Visible() && w->Odk1->Visible());
        QVERIFY(!w->MNsound1->Visible() && !w->MNnextsong->Visible()); // no music
        QVERIFY(!w->SourceList->AcceptFiles());
        QTRY_VERIFY(!w->LoadTimer->Enabled()); // for good: nothing can come any more
    }

    // Twenty pictures: browsing begins with six thumbnails, the rest load in queue order, and
    // strip A loses its suffix at the first step after the last load.
    void manyPictures() {
        ShownWindow w(nullptr);
        makePictures(QString::fromStdString(w.FolderPath()) + "pics", 20);
        writeIni(w, "[Browsing]\nStartingSpeed=0\n");
        w.Show({w.FolderPath() + "pics"});
        QCOMPARE(w->List->Thumbnails()->Count(), 6);
        QCOMPARE(w->StripText(StripA), std::string("manual browsing - still loading"));
        QVERIFY(!w->InfoB0->Visible());
        QTRY_COMPARE_WITH_TIMEOUT(w->List->Count(), 20, 20000);
        for (int i = 0; i < 20; ++i) {
            TThumbnail* t = w->List->Thumbnails()->Items(i);
            QCOMPARE(QString::fromStdString(t->Caption()), QString("p%1").arg(i, 2, 10, QChar('0')));
            QCOMPARE(t->Tag(), 0);
            QVERIFY(!t->Picture()->Empty());
        }
        QCOMPARE(w->StripText(StripA), std::string("manual browsing - still loading"));
        w->DoTimer();
        QCOMPARE(w->StripText(StripA), std::string("manual browsing"));
    }

    void preloadedEdges_data() {
        QTest::addColumn<int>("preloaded");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("stripB");
        QTest::newRow("0: one thumbnail is enough") << 0 << 0 << "";
        QTest::newRow("-1: no wait, nothing to show yet") << -1 << -1 << "browsing finished";
    }
    void preloadedEdges() {
        QFETCH(int, preloaded);
        QFETCH(int, index);
        QFETCH(QString, stripB);
        ShownWindow w(nullptr);
        makePictures(QString::fromStdString(w.FolderPath()) + "pics", 4);
        writeIni(w, "[Browsing]\nStartingSpeed=0\nPreloaded=" + QByteArray::number(preloaded) + "\n");
        w.Show({w.FolderPath() + "pics"});
        QCOMPARE(w->List->ItemIndex(), index);
        QCOMPARE(QString::fromStdString(w->StripText(StripB)), stripB);
        QTRY_COMPARE_WITH_TIMEOUT(w->List->Count(), 4, 10000);
    }

    // A second click on the start button while the first batch loads is ignored: one first step.
    void secondStartClickIgnored() {
        ShownWindow w(nullptr);
        makePictures(QString::fromStdString(w.FolderPath()) + "pics", 12);
        writeIni(w, "[Browsing]\nStartingSpeed=0\nAlwaysList=1\n");
        w.Show({w.FolderPath() + "pics"});
        int clicks = 0;
        w->LoadTimer->OnTimer = [&] {
            w->LoadTimerDo();
            if (w->List->Count() == 2 && clicks++ == 0) w->SLstart->Click();
        };
        w->SLstart->Click();
        QCOMPARE(clicks, 1);
        QCOMPARE(w->List->ItemIndex(), 0);
        QCOMPARE(w->StripText(StripB), std::string());
    }

    // Closing the window while the first batch loads ends the wait: nothing keeps the program alive.
    void closedDuringTheWait() {
        ShownWindow w(nullptr);
        makePictures(QString::fromStdString(w.FolderPath()) + "pics", 12);
        writeIni(w, "[Browsing]\nStartingSpeed=0\nAlwaysList=1\n");
        w.Show({w.FolderPath() + "pics"});
        w->LoadTimer->OnTimer = [&] {
            w->LoadTimerDo();
            if (w->List->Count() == 2) w->MNcloseClick();
        };
        w->SLstart->Click();
        QCOMPARE(w->List->Count(), 2);
        QVERIFY(w->isHidden());
    }

    // A relative picture path opens the file it meant when it was queued, though an INI file read
    // later moved the current folder; the thumbnail keeps the path as it came, and the source list
    // names the folder it was taken from.
    void relativePictureAfterTheFolderMoved() {
        ShownWindow w(nullptr);
        makePictures(QString::fromStdString(w.FolderPath()) + "pics", 1);
        QTemporaryDir other;
        QFile ini(other.path() + "/moves.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Browsing]\nStartingSpeed=0\n");
        ini.close();
        w.Show({"pics/p00.jpg", other.path().toStdString() + "/moves.ini"});
        QCOMPARE(toolkit::currentFolder(), other.path().toStdString());
        QCOMPARE(w->List->Count(), 1);
        TThumbnail* t = w->List->Thumbnails()->Items(0);
        QCOMPARE(t->Filename(), std::string("pics/p00.jpg"));
        QVERIFY(!t->Picture()->Empty());
        QCOMPARE(w->SourceList->Items().at(0), "p00.jpg (" + w.FolderPath() + "pics/)");
    }

    // The first picture and a step either way are painted from a bitmap already there: the one kept
    // of the picture left behind, or one decoded ahead.
    void stepsServedFromBitmapsAhead() {
        Browsing b(5);
        TMF* w = b.w.W.get();
        w->SLstart->Click();
        QCOMPARE(shownDecodes(w), 0); // the first picture was decoded ahead while the pictures loaded
        QVERIFY(settled(w));
        const struct {
            void (TMF::*Step)();
            int Index;
        } steps[] = {{&TMF::DoTimer, 1},   {&TMF::DoTimer, 2}, {&TMF::BackTimer, 1}, // kept
                     {&TMF::BackTimer, 0}, // decoded ahead as the previous of 1
                     {&TMF::DoTimer, 1},   {&TMF::DoTimer, 2}, {&TMF::DoTimer, 3}};
        for (const auto& step : steps) {
            (w->*step.Step)();
            QCOMPARE(w->List->ItemIndex(), step.Index);
            QVERIFY(w->Cache->FittedCached());
            w->Image->repaint();
            QVERIFY(w->Cache->LastPaintFinal());
            QCOMPARE(shownDecodes(w), 0);
            QVERIFY(settled(w));
        }
    }

    // A jump costs one fitted decode at most; then the pictures around the new place are decoded
    // ahead, so that the next step either way costs none.
    void jumps_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("to");
        QTest::newRow("click on a thumbnail") << 0 << "click 3" << 3;
        QTest::newRow("End in the strip") << 0 << "End" << 11;
        QTest::newRow("Home in the strip") << 8 << "Home" << 0;
        QTest::newRow("Page Down in the strip") << 0 << "PgDown" << -1;
        QTest::newRow("Page Up in the strip") << 11 << "PgUp" << -1;
        QTest::newRow("chord to the first") << 8 << "middle+left" << 0;
        QTest::newRow("chord to the last") << 0 << "middle+right" << 11;
    }
    void jumps() {
        QFETCH(int, from);
        QFETCH(QString, how);
        QFETCH(int, to);
        ErrorRecorder box;
        Browsing b(12);
        TMF* w = b.w.W.get();
        w->SLstart->Click();
        w->List->SetItemIndex(from);
        w->ListClick();
        w->OdkClick(); // the strip, with the focus
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(settled(w));

        QWidget* rows = w->List->viewport();
        if (how.startsWith("click")) {
            QTest::mouseClick(rows, Qt::LeftButton, {}, w->List->ItemRect(how.mid(6).toInt()).center());
        } else if (how.startsWith("middle")) {
            QTest::mousePress(w->Image, Qt::MiddleButton, {}, QPoint(100, 100));
            const Qt::MouseButton b = how.endsWith("left") ? Qt::LeftButton : Qt::RightButton;
            QTest::mouseClick(w->Image, b, {}, QPoint(100, 100));
            QTest::mouseRelease(w->Image, Qt::MiddleButton, {}, QPoint(100, 100));
        } else {
            const Qt::Key key = how == "End"      ? Qt::Key_End
                                : how == "Home"   ? Qt::Key_Home
                                : how == "PgDown" ? Qt::Key_PageDown
                                                  : Qt::Key_PageUp;
            QTest::keyClick(w->List, key);
        }
        const int at = w->List->ItemIndex();
        if (to >= 0) QCOMPARE(at, to);
        QVERIFY(std::abs(at - from) > 1);
        QVERIFY(shownDecodes(w) <= 1);
        QVERIFY(settled(w));
        QVERIFY(shownDecodes(w) <= 1);

        if (at > 0) {
            w->BackTimer();
            QCOMPARE(shownDecodes(w), 0);
        }
        QVERIFY(settled(w));
        w->DoTimer();
        QCOMPARE(shownDecodes(w), 0);
        QCOMPARE(box.Messages, std::vector<std::string>());
    }

    // A held step key: the pictures passed over are not decoded sharp; the last one is, and then its
    // neighbours. Presses close together are taken for a held key; presses the system marks as
    // repeats are, however slowly they come, and the key's release starts the decode.
    void heldKeySkipsPicturesPassedOver_data() {
        QTest::addColumn<bool>("systemRepeat");
        QTest::newRow("taps close together, each let go") << false;
        QTest::newRow("system repeats, slower than a burst") << true;
    }
    void heldKeySkipsPicturesPassedOver() {
        QFETCH(bool, systemRepeat);
        ShownWindow w(nullptr);
        const QString folder = QString::fromStdString(w.FolderPath()) + "pics";
        makePictures(folder, 12, QSize(1600, 1200));
        writeIni(w, "[Browsing]\nStartingSpeed=0\n");
        w.Show({folder.toStdString()});
        QTRY_COMPARE_WITH_TIMEOUT(w->List->Count(), 12, 10000);
        QVERIFY(settled(w.W.get()));
        qint64 now = 0;
        w->Cache->SetClock([&] { return now; });
        const int before = w->List->Decodes()->StartedCount();
        auto key = [&](QEvent::Type type, bool repeat) {
            QKeyEvent e(type, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
            QCoreApplication::sendEvent(w.W.get(), &e);
        };
        for (int i = 0; i < 8; ++i) {
            if (systemRepeat) {
                now += 90; // twice the gap that still makes a burst
                key(QEvent::KeyPress, i > 0);
            } else {
                now += 20;
                if (i) key(QEvent::KeyRelease, false);
                key(QEvent::KeyPress, false);
            }
        }
        QCOMPARE(w->List->ItemIndex(), 8);
        // Letting go of a held key starts the decode once no repeat follows the release; letting go
        // of a tap does not end a burst of taps, which waits for the next one a moment longer.
        QCOMPARE(w->Cache->DecodesForCurrent(), 0);
        key(QEvent::KeyRelease, false);
        if (systemRepeat)
            QTRY_COMPARE_WITH_TIMEOUT(w->Cache->DecodesForCurrent(), 1, 20000);
        else
            QCOMPARE(w->Cache->DecodesForCurrent(), 0);
        QVERIFY(settled(w.W.get()));
        // Picture 2 was decoded ahead when 1 was shown; 3 to 7 only as quick previews, as many as
        // there are workers (no event came to let one finish); 8 once the key stopped, then its
        // neighbours.
        QVERIFY2(w->List->Decodes()->StartedCount() - before <= 7,
                 qPrintable(QString::number(w->List->Decodes()->StartedCount() - before)));
        w->DoTimer();
        QCOMPARE(shownDecodes(w.W.get()), 0);
    }

    // A zoom step shows the picture at once from the bitmap there is, scaled, and sharpens it
    // when the finer decode arrives.
    void zoomShowsAtOnceThenSharpens() {
        ShownWindow w(nullptr);
        const QString folder = QString::fromStdString(w.FolderPath()) + "pics";
        makePictures(folder, 1, QSize(1600, 1200));
        writeIni(w, "[Browsing]\nStartingSpeed=0\n");
        w.Show({folder.toStdString()});
        QVERIFY(QTest::qWaitForWindowExposed(w.W.get()));
        QVERIFY(settled(w.W.get()));
        const int decodes = w->List->Decodes()->StartedCount();
        w->MNzoomClick();
        w->ZoomIn();
        w->Image->repaint();
        QVERIFY(!w->Cache->LastPaintFinal());
        const QImage standIn = w->grab().toImage();
        QVERIFY(testpics::near(standIn.pixel(320, 240), Qt::red));
        QTRY_VERIFY(settled(w.W.get()));
        // x4 only: x2 was passed over unpainted
        QCOMPARE(w->List->Decodes()->StartedCount(), decodes + 1);
        QVERIFY(testpics::near(w->grab().toImage().pixel(320, 240), Qt::red));
    }

    // The shown picture is centred and fitted, one direction filled; black around it.
    void imageFit_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("drawn");
        QTest::newRow("800 x 600 fills the view") << QSize(800, 600) << QRect(0, 0, 640, 480);
        QTest::newRow("100 x 200 stands in the middle") << QSize(100, 200) << QRect(200, 0, 240, 480);
        QTest::newRow("wide: height truncated") << QSize(600, 200) << QRect(0, 133, 640, 213);
        QTest::newRow("small square enlarged") << QSize(50, 50) << QRect(80, 0, 480, 480);
    }
    void imageFit() {
        QFETCH(QSize, picture);
        QFETCH(QRect, drawn);
        QCOMPARE(toolkit::fitPicture(picture.width(), picture.height(), 640, 480), drawn);
        ShownWindow w(nullptr);
        makePictures(QString::fromStdString(w.FolderPath()) + "pics", 1, picture);
        w.Show({w.FolderPath() + "pics"});
        w->InfoAclick();
        QVERIFY(QTest::qWaitForWindowExposed(w.W.get()));
        QTRY_VERIFY(w->Cache->FittedCached());
        const QImage shot = w->grab().toImage();
        const int midX = drawn.center().x(), midY = drawn.center().y();
        QVERIFY(testpics::near(shot.pixel(drawn.left() + 2, midY), Qt::red));
        QVERIFY(testpics::near(shot.pixel(drawn.right() - 2, midY), Qt::red));
        QVERIFY(testpics::near(shot.pixel(midX, drawn.top() + 2), Qt::red));
        QVERIFY(testpics::near(shot.pixel(midX, drawn.bottom() - 2), Qt::red));
        if (drawn.left() > 2) QCOMPARE(shot.pixelColor(drawn.left() - 3, midY), QColor(Qt::black));
        if (drawn.top() > 2) QCOMPARE(shot.pixelColor(midX, drawn.top() - 3), QColor(Qt::black));
        if (drawn.bottom() < 477) QCOMPARE(shot.pixelColor(midX, drawn.bottom() + 3), QColor(Qt::black));
    }
};

QTEST_MAIN(TestBrowsing)
#include "tst_browsing.moc"
