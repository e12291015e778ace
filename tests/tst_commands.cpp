// The side menu, window modes, zoom mode and every key, button, drag and wheel command.
#include "PictureHelpers.h"
#include "TestSupport.h"
#include "ThumbnailList.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace {

// A window browsing five 1600 x 1200 pictures at speed 0, the second one shown.
struct Viewer {
    ShownWindow w{nullptr};
    explicit Viewer(int shown = 1, int count = 5) {
        const QString folder = QString::fromStdString(w.FolderPath()) + "pics";
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            QFile f(folder + QString("/p%1.jpg").arg(i));
            if (f.open(QIODevice::WriteOnly)) f.write(testpics::jpeg(testpics::solid(1600, 1200, Qt::red)));
        }
        QFile ini(QString::fromStdString(w.FolderPath()) + "Sorvel.ini");
        if (ini.open(QIODevice::WriteOnly)) ini.write("[Browsing]\nAlwaysList=1\nStartingSpeed=0\n");
        ini.close();
        w.Show({folder.toStdString()});
        QTRY_COMPARE(w->List->Count(), count); // read on the workers, one per tick
        w->StartBrowsing();
        for (int i = 0; i < shown; ++i)
            w->DoTimer();
    }
    // Strip B showing a caption, and zoomed when asked: the start of the key and wheel rows.
    void Prepare(bool zoomed) {
        w->ShowInfo(StripB, "caption");
        if (zoomed) w->MNzoomClick();
    }
    TMF* operator->() const { return w.W.get(); }
    TMF* get() const { return w.W.get(); }
};

// What a command can change, as one line, so that a table row names the changes it expects.
QString state(TMF* w) {
    QStringList s;
    s << QString("index=%1").arg(w->List->ItemIndex())
      << QString("speed=%1/%2").arg(w->CurSpeed).arg(w->PrevSpeed)
      << QString("menu=%1").arg(w->Menu->Visible()) << QString("zoom=%1").arg(w->Zoom.Factor)
      << QString("names=%1").arg(w->FileNameDisplay())
      << QString("image=%1,%2").arg(w->Image->Left()).arg(w->Image->Top())
      << QString("A=%1").arg(w->InfoA0->Visible()) << QString("B=%1").arg(w->InfoB0->Visible())
      << QString("C=%1").arg(w->InfoC0->Visible()) << QString("visible=%1").arg(w->isVisible())
      << QString("full=%1").arg(w->FullScreen()) << QString("min=%1").arg(w->isMinimized());
    return s.join(' ');
}

// The fields that differ, as "name=after" pairs.
QString changes(const QString& before, const QString& after) {
    const QStringList b = before.split(' '), a = after.split(' ');
    QStringList out;
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) out << a[i];
    return out.join(' ');
}

void wheel(QWidget* target, QPoint angle, Qt::KeyboardModifiers mods,
           Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    QWheelEvent e(QPointF(100, 100), target->mapToGlobal(QPointF(100, 100)), QPoint(), angle, Qt::NoButton,
                  mods, phase, false);
    QApplication::sendEvent(target, &e);
}

using Releases = QList<QPair<int, int>>;

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void init() { QApplication::setActiveWindow(nullptr); }

    // Each row: mode, key and modifiers, and what changes. Zoom rows start at x2 panned to the
    // middle of the picture (image at -320,-240 in a 1280 x 960 control).
    void keys_data() {
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("changed");
        const int none = 0, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier,
                  pad = Qt::KeypadModifier;
        auto row = [](const char* name, bool z, int key, int mods, const char* changed) {
            QTest::newRow(name) << z << key << mods << QString(changed);
        };
        row("Backspace opens the menu", false, Qt::Key_Backspace, none, "menu=1");
        row("Enter steps", false, Qt::Key_Return, none, "index=2 B=0");
        row("Esc closes", false, Qt::Key_Escape, none, "visible=0");
        row("Space pauses or resumes", false, Qt::Key_Space, none, "");
        row("Left steps back", false, Qt::Key_Left, none, "index=0 B=0");
        row("Up steps back", false, Qt::Key_Up, shift, "index=0 B=0");
        row("Right steps", false, Qt::Key_Right, ctrl, "index=2 B=0");
        row("Down steps", false, Qt::Key_Down, alt, "index=2 B=0");
        row("0 is speed 10", false, Qt::Key_0, none, "speed=10/0");
        row("7 is speed 7", false, Qt::Key_7, shift, "speed=7/0");
        row("keypad 7 is nothing", false, Qt::Key_7, pad, "");
        row("I shows file names", false, Qt::Key_I, none, "names=1 C=1");
        row("M is full screen", false, Qt::Key_M, none, "full=1");
        row("Q hides strips A and B", false, Qt::Key_Q, none, "A=0 B=0");
        row("D without music", false, Qt::Key_D, none, "");
        row("S without music", false, Qt::Key_S, none, "");
        row("Y zooms", false, Qt::Key_Y, none, "zoom=2 image=-320,-240 B=0");
        row("Z zooms", false, Qt::Key_Z, none, "zoom=2 image=-320,-240 B=0");
        row("keypad + zooms", false, Qt::Key_Plus, pad, "zoom=2 image=-320,-240 B=0");
        row("main + is nothing", false, Qt::Key_Plus, none, "");
        row("keypad - is nothing", false, Qt::Key_Minus, pad, "");
        row("keypad * is nothing", false, Qt::Key_Asterisk, pad, "");
        row("keypad 8 without NumLock steps back", false, Qt::Key_Up, pad, "index=0 B=0");
        row("keypad 2 without NumLock steps", false, Qt::Key_Down, pad, "index=2 B=0");
        row("Tab is nothing", false, Qt::Key_Tab, none, "");

        row("zoom: Backspace leaves", true, Qt::Key_Backspace, none, "zoom=0 image=0,0 B=1");
        row("zoom: Esc leaves", true, Qt::Key_Escape, none, "zoom=0 image=0,0 B=1");
        row("zoom: Tab hides A, B, C", true, Qt::Key_Tab, none, "A=0");
        row("zoom: Left pans right", true, Qt::Key_Left, none, "image=-220,-240");
        row("zoom: Up pans down", true, Qt::Key_Up, none, "image=-320,-140");
        row("zoom: Right pans left", true, Qt::Key_Right, none, "image=-420,-240");
        row("zoom: Down pans up", true, Qt::Key_Down, shift, "image=-320,-340");
        row("zoom: keypad + is x4", true, Qt::Key_Plus, pad, "zoom=4 image=-960,-720");
        row("zoom: keypad - leaves at x2", true, Qt::Key_Minus, pad, "zoom=0 image=0,0 B=1");
        row("zoom: keypad 6 without NumLock pans left", true, Qt::Key_Right, pad, "image=-420,-240");
        row("zoom: keypad 6 with NumLock is nothing", true, Qt::Key_6, pad, "");
        row("zoom: Y leaves", true, Qt::Key_Y, none, "zoom=0 image=0,0 B=1");
        row("zoom: M is full screen", true, Qt::Key_M, none, "full=1");
        row("zoom: Enter is nothing", true, Qt::Key_Return, none, "");
        row("zoom: Space is nothing", true, Qt::Key_Space, none, "");
        row("zoom: digits are nothing", true, Qt::Key_5, none, "");
        row("zoom: I is nothing", true, Qt::Key_I, none, "");
    }
    void keys() {
        QFETCH(bool, zoomed);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QString, changed);
        Viewer v;
        v.Prepare(zoomed);
        const QString before = state(v.get());
        QTest::keyClick(v.get(), Qt::Key(key), Qt::KeyboardModifiers(mods));
        QVERIFY(onScreen(v.get())); // a step's texts come with its picture
        QCOMPARE(changes(before, state(v.get())), changed);
    }

    void spaceTogglesPause() {
        Viewer v;
        v->SetSpeed(5);
        QTest::keyClick(v.get(), Qt::Key_Space);
        QCOMPARE(int(v->CurSpeed), 0);
        QTest::keyClick(v.get(), Qt::Key_Space);
        QCOMPARE(int(v->CurSpeed), 5);
    }

    // With the menu open the strip has the focus; a key the window acts on moves one picture,
    // and the strip's own keys (Home, End) still select and show.
    void keysWithTheMenuOpen() {
        Viewer v;
        v->OdkClick();
        QVERIFY(v->List->Visible());
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QApplication::setActiveWindow(v.get());
        QTRY_VERIFY(v->List->hasFocus());
        QTest::keyClick(v->List, Qt::Key_Down);
        QCOMPARE(v->List->ItemIndex(), 2);
        QTest::keyClick(v->List, Qt::Key_End);
        QCOMPARE(v->List->ItemIndex(), 4);
        QCOMPARE(v->Image->Picture.Graphic()->Width(), 1600);
        QCOMPARE(v->StripText(StripC), std::string());
        QTest::keyClick(v->List, Qt::Key_Home);
        QCOMPARE(v->List->ItemIndex(), 0);
    }

    // A key the window acts on goes no further, also when its command fails: the strip, which has
    // the focus, must not step once more past a picture that cannot be shown.
    void failedCommandKeepsItsKey() {
        Viewer v;
        QTemporaryDir dir;
        QFile bad(dir.filePath("bad.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("no picture");
        bad.close();
        v->List->Thumbnails()->Items(2)->Picture()->LoadFromFile(
            QFile::encodeName(bad.fileName()).toStdString());
        v->OdkClick();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QApplication::setActiveWindow(v.get());
        QTRY_VERIFY(v->List->hasFocus());
        ErrorRecorder box;
        QTest::keyClick(v->List, Qt::Key_Right);
        QCOMPARE(box.Messages, std::vector<std::string>{"Could not load image. Invalid format."});
        QCOMPARE(v->List->ItemIndex(), 2);
    }

    // Clicks on the strip's thumbnails show the picture clicked, once and without an error; a
    // click that would select nothing (Ctrl on the selected row, below the last row) keeps the
    // selection, so the next step goes on from there.
    void thumbnailClicks_data() {
        QTest::addColumn<int>("row"); // -1: below the last row
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("index");
        QTest::newRow("another") << 2 << 0 << 2;
        QTest::newRow("Ctrl on another") << 2 << int(Qt::ControlModifier) << 2;
        QTest::newRow("the selected") << 1 << 0 << 1;
        QTest::newRow("Ctrl on the selected") << 1 << int(Qt::ControlModifier) << 1;
        QTest::newRow("below the last") << -1 << 0 << 1;
    }
    void thumbnailClicks() {
        QFETCH(int, row);
        QFETCH(int, mods);
        QFETCH(int, index);
        Viewer v(1, 4);
        v->OdkClick();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        ErrorRecorder box;
        int shown = 0;
        v->List->OnClick = [&] {
            ++shown;
            v->ListClick();
        };
        const QRect last = v->List->ItemRect(3);
        const QPoint at =
            row < 0 ? QPoint(last.center().x(), last.bottom() + 20) : v->List->ItemRect(row).center();
        QVERIFY(v->List->viewport()->rect().contains(at));
        QTest::mouseClick(v->List->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(mods), at);
        QCOMPARE(box.Messages, std::vector<std::string>{});
        QCOMPARE(v->List->ItemIndex(), index);
        QCOMPARE(shown, row < 0 ? 0 : 1);
        v->DoTimer();
        QCOMPARE(v->List->ItemIndex(), index + 1);
    }

    // Releases: (button released, buttons still held) in order, and the picture shown after.
    void buttons_data() {
        QTest::addColumn<Releases>("releases");
        QTest::addColumn<QString>("changed");
        using R = Releases;
        const int L = Qt::LeftButton, Rt = Qt::RightButton, M = Qt::MiddleButton;
        QTest::newRow("left pauses") << R{{L, 0}} << "speed=0/3";
        QTest::newRow("right opens the menu") << R{{Rt, 0}} << "menu=1";
        QTest::newRow("middle zooms") << R{{M, 0}} << "zoom=2 image=-320,-240";
        QTest::newRow("left held, right: next; then no pause") << R{{Rt, L}, {L, 0}} << "index=2";
        QTest::newRow("right held, left: back; no menu") << R{{L, Rt}, {Rt, 0}} << "index=0";
        QTest::newRow("middle held, left: first") << R{{L, M}, {M, 0}} << "index=0";
        QTest::newRow("middle held, right: last and the end")
            << R{{Rt, M}, {M, 0}} << "index=4 speed=0/3 B=1";
        QTest::newRow("chord cleared, then left pauses") << R{{Rt, L}, {L, 0}, {L, 0}} << "index=2 speed=0/3";
        QTest::newRow("left and middle held, right: the left's chord")
            << R{{Rt, L | M}, {M, L}, {L, 0}} << "index=2";
    }
    void buttons() {
        QFETCH(Releases, releases);
        QFETCH(QString, changed);
        Viewer v;
        v->SetSpeed(3);
        v->ShowInfo(StripB, "");
        const QString before = state(v.get());
        for (auto [button, held] : releases)
            v->ImageMouseUp(Qt::MouseButton(button), Qt::MouseButtons(held));
        QCOMPARE(changes(before, state(v.get())), changed);
        QVERIFY(!v->ChordFlag);
    }

    void buttonsInZoom() {
        Viewer v;
        v->MNzoomClick();
        v->ImageMouseUp(Qt::LeftButton, {});
        QCOMPARE(int(v->Zoom.Factor), 2);
        v->ImageMouseUp(Qt::MiddleButton, {});
        QCOMPARE(int(v->Zoom.Factor), 0);
        v->MNzoomClick(); // no chords: a button counts alone
        v->ImageMouseUp(Qt::LeftButton, Qt::RightButton);
        QCOMPARE(int(v->Zoom.Factor), 2);
        v->ImageMouseUp(Qt::RightButton, Qt::LeftButton);
        QCOMPARE(int(v->Zoom.Factor), 0);
        QCOMPARE(v->List->ItemIndex(), 1);
        v->MNzoomClick();
        QTest::mouseClick(v->Image, Qt::RightButton); // a real release over the picture
        QCOMPARE(int(v->Zoom.Factor), 0);
    }

    // Pointer moves in the image control's own coordinates, left button held, MoveDelta 100.
    void dragPan() {
        Viewer v;
        v->MNzoomClick(); // image at -320,-240, 1280 x 960
        QCOMPARE(v->Image->BoundsRect(), QRect(-320, -240, 1280, 960));
        v->ImageMouseDown(Qt::LeftButton, Qt::LeftButton, {600, 500});
        v->ImageMouseMove(Qt::LeftButton, {550, 500}); // exactly 50: nothing
        v->ImageMouseMove(Qt::LeftButton, {600, 450});
        QCOMPARE(v->Image->Left(), -320);
        QCOMPARE(v->Image->Top(), -240);
        v->ImageMouseMove(Qt::LeftButton, {540, 500}); // 60 left: one step left
        QCOMPARE(v->Image->Left(), -420);
        QCOMPARE(v->AnchorX, 650); // 50 left of the press in window terms: 650 - 420 = 230 = 280 - 50
        v->ImageMouseMove(Qt::LeftButton, {700, 500}); // within 50 to the right: the vertical rule
        v->ImageMouseMove(Qt::LeftButton, {650, 420}); // 80 up: one step up
        QCOMPARE(v->Image->Top(), -340);
        QCOMPARE(v->AnchorY, 550);
        v->ImageMouseMove(Qt::LeftButton, {640, 300}); // left of the anchor by 10: nothing at all
        QCOMPARE(v->Image->Top(), -340);
        v->ImageMouseMove(Qt::NoButton, {0, 0}); // no button held
        QCOMPARE(v->Image->Left(), -420);
        v->ImageMouseMove(Qt::LeftButton, {100, 500}); // far left: stops at the right edge
        QCOMPARE(v->Image->Left(), -520);
        QCOMPARE(v->AnchorX, 650 - 50 + 100);
    }

    // Pan steps from the ends of what an INI file can write, through the keys, the wheel and a
    // drag: each stops at the picture's edge (image 1280 x 960 in a 640 x 480 view).
    void hugePanSteps_data() {
        QTest::addColumn<QByteArray>("moveDelta");
        QTest::newRow("the largest int") << QByteArray("2147483647");
        QTest::newRow("the smallest int") << QByteArray("$80000000");
    }
    void hugePanSteps() {
        QFETCH(QByteArray, moveDelta);
        Viewer v;
        const QString ini = QString::fromStdString(v.w.FolderPath()) + "pan.ini";
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Browsing]\nMoveDelta=" + moveDelta + "\n");
        f.close();
        v->ReadIniFile(ini.toStdString());
        v->MNzoomClick();
        QList<QPoint> after;
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down}) {
            QTest::keyClick(v.get(), key);
            after << v->Image->BoundsRect().topLeft();
        }
        const bool negative = moveDelta.startsWith('$'); // every key pans the other way
        const QList<QPoint> edges = negative ? QList<QPoint>{{0, -240}, {-640, -240}, {-640, -480}, {-640, 0}}
                                             : QList<QPoint>{{-640, -240}, {0, -240}, {0, 0}, {0, -480}};
        QCOMPARE(after, edges);
        ::wheel(v->Image, QPoint(0, 120), Qt::NoModifier);
        v->ImageMouseDown(Qt::LeftButton, Qt::LeftButton, {600, 500});
        v->ImageMouseMove(Qt::LeftButton, {500, 500});
        v->ImageMouseMove(Qt::LeftButton, {700, 500});
        QVERIFY(QRect(-640, -480, 1920, 1440).contains(v->Image->BoundsRect()));
    }

    void wheel_data() {
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("changed");
        QTest::newRow("away: back") << false << QPoint(0, 120) << 0 << 0 << "index=0 B=0";
        QTest::newRow("towards: next") << false << QPoint(0, -120) << 0 << 0 << "index=2 B=0";
        QTest::newRow("Ctrl away: zoom")
            << false << QPoint(0, 120) << 0 << int(Qt::ControlModifier) << "zoom=2 image=-320,-240 B=0";
        QTest::newRow("Ctrl towards: next")
            << false << QPoint(0, -120) << 0 << int(Qt::ControlModifier) << "index=2 B=0";
        QTest::newRow("Ctrl and Shift away: zoom")
            << false << QPoint(0, 120) << 0 << int(Qt::ControlModifier | Qt::ShiftModifier)
            << "zoom=2 image=-320,-240 B=0";
        QTest::newRow("Shift towards: next")
            << false << QPoint(0, -120) << 0 << int(Qt::ShiftModifier) << "index=2 B=0";
        QTest::newRow("zoom: away pans down") << true << QPoint(0, 120) << 0 << 0 << "image=-320,-140";
        QTest::newRow("zoom: towards pans up") << true << QPoint(0, -120) << 0 << 0 << "image=-320,-340";
        QTest::newRow("zoom: Shift pans by the delta")
            << true << QPoint(0, 120) << 0 << int(Qt::ShiftModifier) << "image=-200,-240";
        QTest::newRow("zoom: Shift towards pans the other way")
            << true << QPoint(0, -120) << 0 << int(Qt::ShiftModifier) << "image=-440,-240";
        QTest::newRow("zoom: Shift and Ctrl: Shift pans")
            << true << QPoint(0, 120) << 0 << int(Qt::ShiftModifier | Qt::ControlModifier)
            << "image=-200,-240";
        QTest::newRow("zoom: Ctrl away zooms in")
            << true << QPoint(0, 120) << 0 << int(Qt::ControlModifier) << "zoom=4 image=-960,-720";
        QTest::newRow("zoom: Ctrl towards leaves")
            << true << QPoint(0, -120) << 0 << int(Qt::ControlModifier) << "zoom=0 image=0,0 B=1";
        // Touchpads and tilt wheels: an event without vertical movement is no turn; sideways pans
        // a zoomed picture by the delta, to the left part for a turn to the left.
        QTest::newRow("touchpad begins: nothing") << false << QPoint(0, 0) << int(Qt::ScrollBegin) << 0 << "";
        QTest::newRow("touchpad ends: nothing") << false << QPoint(0, 0) << int(Qt::ScrollEnd) << 0 << "";
        QTest::newRow("sideways left: nothing") << false << QPoint(120, 0) << 0 << 0 << "";
        QTest::newRow("sideways right: nothing") << false << QPoint(-120, 0) << 0 << 0 << "";
        QTest::newRow("Alt away, which Qt gives as sideways: back")
            << false << QPoint(120, 0) << 0 << int(Qt::AltModifier) << "index=0 B=0";
        QTest::newRow("zoom: touchpad begins: nothing")
            << true << QPoint(0, 0) << int(Qt::ScrollBegin) << 0 << "";
        QTest::newRow("zoom: sideways left pans right")
            << true << QPoint(120, 0) << 0 << 0 << "image=-200,-240";
        QTest::newRow("zoom: sideways right pans left")
            << true << QPoint(-120, 0) << 0 << 0 << "image=-440,-240";
        QTest::newRow("zoom: diagonal pans both") << true << QPoint(-120, 120) << 0 << 0 << "image=-440,-140";
    }
    void wheel() {
        QFETCH(bool, zoomed);
        QFETCH(QPoint, angle);
        QFETCH(int, phase);
        QFETCH(int, mods);
        QFETCH(QString, changed);
        Viewer v;
        v.Prepare(zoomed);
        const QString before = state(v.get());
        // Over the strip too: the window takes every wheel turn.
        ::wheel(zoomed ? static_cast<QWidget*>(v->Image) : v->List, angle, Qt::KeyboardModifiers(mods),
                Qt::ScrollPhase(phase));
        QVERIFY(onScreen(v.get()));
        QCOMPARE(changes(before, state(v.get())), changed);
    }

    // Entering closes the menu and saves strips A and B; leaving restores them as they were.
    void zoomMode() {
        Viewer v;
        v->SetSpeed(3);
        v->OdkClick();
        v->ShowInfo(StripB, "caption");
        QVERIFY(v->ListStepper->Enabled());
        v->MNzoomClick();
        QVERIFY(!v->Menu->Visible() && !v->List->Visible());
        QVERIFY(!v->ListStepper->Enabled());
        QVERIFY(!v->Image->AlignClient());
        QCOMPARE(v->StripText(StripA), std::string("zoom \xD7"
                                                   "2"));
        for (int f = 4; f <= 128; f *= 2) {
            v->ZoomIn();
            QCOMPARE(int(v->Zoom.Factor), f);
        }
        QCOMPARE(v->Image->Width(), 640 * 128);
        v->ZoomIn();
        QCOMPARE(int(v->Zoom.Factor), 128);
        QCOMPARE(v->StripText(StripA), std::string("zoom \xD7"
                                                   "128"));
        for (int f = 64; f >= 2; f /= 2)
            v->ZoomOut();
        QCOMPARE(int(v->Zoom.Factor), 2);
        v->ZoomOut();
        QCOMPARE(int(v->Zoom.Factor), 0);
        QVERIFY(v->Menu->Visible() && v->List->Visible());
        QCOMPARE(v->StripText(StripA), std::string("browsing (speed 3)"));
        QVERIFY(v->InfoB0->Visible());
        QCOMPARE(v->Image->BoundsRect(), QRect(0, 0, 640, 480));
        QVERIFY(v->ListStepper->Enabled());

        // Paused, strip B hidden, pictures still queued: no stepping after, B stays hidden,
        // strip A carries the suffix once.
        v->SetSpeed(0);
        v->OdkClick();
        v->InfoBclick();
        v->Queue->Push("/nothing/here.jpg");
        v->ShowInfo(StripA, "manual browsing");
        v->MNzoomClick();
        v->MNzoomClick();
        QCOMPARE(v->StripText(StripA), std::string("manual browsing - still loading"));
        QVERIFY(!v->InfoB0->Visible());
        QVERIFY(!v->Menu->Visible());
        QVERIFY(!v->ListStepper->Active());
    }

    // Strip C, hidden while zoomed, comes back as the file-name display stands: the display itself
    // is left as it was.
    void zoomModeAndFileNames_data() {
        QTest::addColumn<bool>("names");
        QTest::newRow("names shown") << true;
        QTest::newRow("names off") << false;
    }
    void zoomModeAndFileNames() {
        QFETCH(bool, names);
        Viewer v;
        if (names) v->MNinfoClick();
        v->MNzoomClick();
        QVERIFY(!v->InfoC0->Visible());
        v->MNzoomClick();
        QCOMPARE(v->FileNameDisplay(), names);
        QCOMPARE(v->InfoC0->Visible(), names);
        QCOMPARE(v->StripText(StripC), names ? v->ShownFilename() : std::string());
        QVERIFY(!v->ShownFilename().empty());
    }

    // The menu, the stripes and strip C laid out beside it; the file-name display on and off.
    void sideMenu() {
        Viewer v;
        v->MNinfoClick();
        QVERIFY(v->FileNameDisplay());
        QCOMPARE(v->InfoC1->Left(), 630);
        v->OdkClick();
        for (TControl* c :
             std::initializer_list<TControl*>{v->Menu, v->List, v->Prech1, v->Prech2, v->Prech3})
            QVERIFY(c->Visible());
        QCOMPARE(v->InfoC1->Left(), 472);
        QCOMPARE(v->StripText(StripC), v->ShownFilename());
        QTest::mouseClick(v->InfoC0, Qt::LeftButton); // a click on strip C: the display off
        QVERIFY(!v->FileNameDisplay());
        QVERIFY(!v->InfoC0->Visible());
        QTest::mouseClick(v->MNinfo2, Qt::LeftButton);
        QVERIFY(v->FileNameDisplay());
        QVERIFY(v->InfoC0->Visible());
        QTest::mouseClick(v->Prech2, Qt::LeftButton);
        QVERIFY(!v->Menu->Visible() && !v->List->Visible());
        QCOMPARE(v->InfoC1->Left(), 630);

        // Nothing selected: strip C stays hidden.
        v->List->SetItemIndex(-1);
        v->OdkClick();
        QVERIFY(!v->InfoC0->Visible());
    }

    // Full screen: the whole screen, everything anchored at its edges; back: 640 x 480, centred.
    void fullScreenAndBack() {
        Viewer v;
        v->OdkClick();
        v->MNinfoClick();
        const QRect screen = v->screen()->geometry();
        v->MNmaximClick();
        QCOMPARE(v->MNmaxim->Caption(), std::string("2"));
        QCOMPARE(v->size(), screen.size());
        QCOMPARE(v->Menu->BoundsRect(), QRect(screen.width() - 140, 0, 15, screen.height()));
        QCOMPARE(v->List->BoundsRect(), QRect(screen.width() - 120, 0, 120, screen.height()));
        QCOMPARE(v->InfoC1->Top(), screen.height() - 40);
        QCOMPARE(v->MNspeed10->Top(), screen.height() - 30);
        QCOMPARE(v->MNodkaz->Height(), screen.height() - 480 + 17);
        QCOMPARE(v->Image->BoundsRect(), QRect(QPoint(0, 0), screen.size()));
        TSQueue* queue = v->Queue.get();
        v->MNmaximClick();
        QCOMPARE(v->MNmaxim->Caption(), std::string("1"));
        QCOMPARE(v->size(), QSize(640, 480));
        const QPoint off = v->frameGeometry().center() - screen.center(); // the frame is centred
        QVERIFY2(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1,
                 qPrintable(QString("%1,%2").arg(off.x()).arg(off.y())));
        QCOMPARE(v->Menu->BoundsRect(), QRect(500, 0, 15, 480));
        QCOMPARE(v->Queue.get(), queue); // start-up did not run again
    }
};

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
