// The window as start-up leaves it: every control's place, visibility and caption; anchors on resize.
#include "TestSupport.h"

#include <QImage>

namespace {
// Looks the control up by its object name among all descendants of the window. A wrong name ends
// the whole test program through qFatal, so callers never get null.
QWidget* control(TMF* w, const char* name) {
    auto* c = w->findChild<QWidget*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}
} // namespace

// Each test function builds its own ShownWindow, so no test depends on what an earlier one did to
// the controls, timers or queue.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void controls_data() {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QByteArray>("caption");
        // The name serves twice: as the row's tag in the test output and as the object name
        // controls() searches for. Leaving the caption out passes a null QByteArray, which means
        // "don't check the caption"; an empty literal would be compared.
        auto row = [](const char* name, QRect r, bool visible, QByteArray caption = {}) {
            QTest::newRow(name) << r << visible << caption;
        };
        row("Image", {0, 0, 640, 480}, true);
        row("Odk0", {622, 0, 18, 40}, false);
        row("Menu", {500, 0, 15, 480}, false);
        row("Prech1", {491, 0, 5, 480}, false);
        row("Prech2", {485, 0, 3, 480}, false);
        row("Prech3", {480, 0, 2, 480}, false);
        row("Odk1", {633, 0, 4, 40}, false);
        row("Odk2", {627, 0, 3, 25}, false);
        row("Odk3", {622, 0, 2, 10}, false);
        row("InfoB1", {0, 56, 25, 25}, true);
        row("List", {520, 0, 120, 480}, false);
        row("InfoC0", {354, 440, 113, 14}, false);
        row("InfoC1", {472, 440, 57, 14}, false);
        row("InfoC4", {316, 440, 2, 14}, false);
        row("SourceList", {184, 124, 353, 280}, true);
        row("SL1", {156, 124, 3, 280}, true);
        row("SL2", {167, 124, 10, 280}, true);
        row("SL3", {544, 124, 9, 280}, true);
        row("SL4", {561, 124, 3, 280}, true);
        // Starts where SL3 ends: 124 + 280 = 404, at the same left edge and width.
        row("SL5", {544, 404, 9, 26}, false);
        row("SLstart", {432, 410, 121, 20}, false, "start browsing");
        row("InfoA0", {23, 16, 153, 17}, false, "Browsing preparation");
        row("InfoA1", {0, 16, 17, 17}, false);
        row("MNclose", {0, 10, 17, 17}, true, "\xFD");
        row("MNmaxim", {0, 30, 17, 17}, true, "1");
        row("MNminim2", {0, 50, 17, 17}, true, "\xF0");
        row("MNodkaz", {0, 90, 17, 17}, true, "\xE8");
        row("MNzoom", {0, 130, 17, 17}, true, "L");
        row("MNinfo2", {0, 150, 17, 17}, true, "\xCD");
        // The two sound controls share one place, so exactly one of them may be visible; the next
        // row expects the other hidden.
        row("MNsound1", {0, 190, 17, 17}, true, "\xAF");
        row("MNsound2", {0, 190, 17, 17}, false, "\xCD");
        row("MNnextsong", {0, 210, 17, 17}, true, "8");
        // Speed labels step 20 pixels down and one byte up per speed: speed 5 stands at 250 + 5 *
        // 20 = 350 with caption 0x80 + 5 = 0x85.
        row("MNspeed0", {0, 250, 17, 17}, true, "\x80");
        row("MNspeed5", {0, 350, 17, 17}, true, "\x85");
        row("MNspeed10", {0, 450, 17, 17}, true, "\x8A");
    }
    void controls() {
        QFETCH(QRect, place);
        QFETCH(bool, visible);
        QFETCH(QByteArray, caption);
        ShownWindow w;
        // The lookup yields a QWidget, while bounds, visibility and caption are read through the
        // toolkit's type; a control of another kind gives null and fails the next check.
        auto* c = dynamic_cast<toolkit::TControl*>(control(w.W.get(), QTest::currentDataTag()));
        QVERIFY(c);
        QCOMPARE(c->BoundsRect(), place);
        QCOMPARE(c->Visible(), visible);
        if (!caption.isNull()) QCOMPARE(QByteArray::fromStdString(c->Caption()), caption);
    }

    void windowAndState() {
        ShownWindow w;
        QCOMPARE(w->size(), QSize(640, 480));
        QCOMPARE(w->windowTitle(), QString("Sorvel " SORVEL_VERSION));
        QCOMPARE(w->StripText(StripB), std::string("browsing preparation"));
        QCOMPARE(w->InfoB0->Width(),
                 QFontMetrics(w->InfoB0->Font()).horizontalAdvance("browsing preparation") + 15);
        QVERIFY(w->Queue && w->Queue->IsEmpty());
        QVERIFY(!w->Ring);
        QVERIFY(w->LoadTimer->Enabled());
        QCOMPARE(w->LoadTimer->Interval(), 50);
        QVERIFY(!w->ListStepper->Enabled());
        QCOMPARE(w->ListStepper->Interval(), 3000);
        QVERIFY(!w->PlayTimer->Enabled());
        QCOMPARE(w->PlayTimer->Interval(), 200);
        // Eleven labels, speeds 0 to 10: index, Tag and the number in the object name must agree.
        for (int i = 0; i <= 10; ++i) {
            QCOMPARE(w->SpeedLabels[size_t(i)]->Tag, i);
            QCOMPARE(w->SpeedLabels[size_t(i)]->objectName(), QString("MNspeed%1").arg(i));
        }
        QCOMPARE(w->InfoPanels[2][3], w->InfoC3);

        // Showing the window again does not start it up again.
        TSQueue* queue = w->Queue.get();
        // The pointer alone could match a new queue allocated at the old address; the pushed
        // string shows that the contents survived too.
        w->Queue->Push("kept");
        w->hide();
        w->show();
        QCOMPARE(w->Queue.get(), queue);
        QVERIFY(!w->Queue->IsEmpty());
    }

    // Anchored controls keep their distances to the named edges when the window changes size.
    void anchorsOnResize() {
        ShownWindow w;
        // The window grows by 360 across and 220 down, and each expected value below is the
        // start-up place plus those amounts where an anchor applies: Menu's left goes from 500 to
        // 860, its height from 480 to 700.
        w->setFixedSize(1000, 700);
        QCOMPARE(w->Menu->BoundsRect(), QRect(860, 0, 15, 700));
        QCOMPARE(w->Prech3->BoundsRect(), QRect(840, 0, 2, 700));
        QCOMPARE(w->List->BoundsRect(), QRect(880, 0, 120, 700));
        QCOMPARE(w->Odk1->BoundsRect(), QRect(993, 0, 4, 40));
        QCOMPARE(w->InfoC0->BoundsRect(), QRect(714, 660, 113, 14));
        QCOMPARE(w->InfoC1->BoundsRect(), QRect(832, 660, 57, 14));
        QCOMPARE(w->SL3->BoundsRect(), QRect(904, 124, 9, 500));
        QCOMPARE(w->SourceList->BoundsRect(), QRect(184, 124, 353, 280));
        QCOMPARE(w->InfoB0->Left(), 32);
        QCOMPARE(w->Image->BoundsRect(), QRect(0, 0, 1000, 700));
        QCOMPARE(w->MNclose->BoundsRect(), QRect(0, 10, 17, 17));
        // The free height goes into this control, 17 + 220 = 237, and those below it move down by
        // 220, as MNzoom from 130 to 350.
        QCOMPARE(w->MNodkaz->BoundsRect(), QRect(0, 90, 17, 237));
        QCOMPARE(w->MNspeed10->BoundsRect(), QRect(0, 670, 17, 17));
        QCOMPARE(w->MNzoom->BoundsRect(), QRect(0, 350, 17, 17));
        // Going back must restore the start-up places exactly, so resizing may not accumulate an
        // offset.
        w->setFixedSize(640, 480);
        QCOMPARE(w->MNspeed10->BoundsRect(), QRect(0, 450, 17, 17));
        QCOMPARE(w->InfoC1->BoundsRect(), QRect(472, 440, 57, 14));
    }

    void escCloses() {
        ShownWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(w.W.get()));
        // Shift is held on purpose: Escape must close the window with the modifier down as well.
        QTest::keyClick(w.W.get(), Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(!w->isVisible());
    }

    // The preparation screen as the user sees it: panels where they stand, black elsewhere.
    void preparationScreenPixels() {
        ShownWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(w.W.get()));
        QImage shot = w->grab().toImage();
        // Saves the picture only when the variable names a folder, which must already exist, since
        // save does not create it.
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            shot.save(qEnvironmentVariable("SORVEL_SHOTS") + "/preparation.png");
        const QColor panel(188, 188, 226);
        QCOMPARE(shot.pixelColor(300, 390), panel); // source list
        QCOMPARE(shot.pixelColor(157, 200), panel); // SL1
        // The point lies inside both InfoB1 and MNminim2, so moving or restacking either can
        // change this colour.
        QCOMPARE(shot.pixelColor(5, 60), panel);    // strip B's first panel
        QCOMPARE(shot.pixelColor(100, 300), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(600, 450), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(630, 10), QColor(Qt::black)); // the handle is hidden until browsing
    }
};

// The tests need a QApplication for their widgets, which this macro creates; the moc output is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
