// Keys, mouse buttons, drag and wheel: the window sees every key and wheel turn first, and acts on
// them by one table per mode (normal and zoomed).
#include "MainU.h"

#include "ThumbnailList.h"
#include "Tunables.h"
#include "Zooming.h"
#include "toolkit/Application.h"
#include "toolkit/Keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWheelEvent>

using namespace toolkit;

namespace {

struct KeyBinding {
    int Key;
    void (*Command)(TMF&);
};

bool musicReady(const TMF& w) {
    return w.Ring && !w.Ring->IsEmpty();
}

void nextSong(TMF& w) {
    if (musicReady(w)) w.MNnextsongClick();
}
void sound(TMF& w) {
    if (musicReady(w)) w.MNsoundClick();
}

const KeyBinding NormalKeys[] = {
    {VK_BACK, [](TMF& w) { w.OdkClick(); }},
    {VK_RETURN, [](TMF& w) { w.DoTimer(); }},
    {VK_ESCAPE, [](TMF& w) { w.MNcloseClick(); }},
    {VK_SPACE, [](TMF& w) { w.SetSpeed(0); }},
    {VK_LEFT, [](TMF& w) { w.BackTimer(); }},
    {VK_UP, [](TMF& w) { w.BackTimer(); }},
    {VK_RIGHT, [](TMF& w) { w.DoTimer(); }},
    {VK_DOWN, [](TMF& w) { w.DoTimer(); }},
    {'0', [](TMF& w) { w.SetSpeed(10); }},
    {'1', [](TMF& w) { w.SetSpeed(1); }},
    {'2', [](TMF& w) { w.SetSpeed(2); }},
    {'3', [](TMF& w) { w.SetSpeed(3); }},
    {'4', [](TMF& w) { w.SetSpeed(4); }},
    {'5', [](TMF& w) { w.SetSpeed(5); }},
    {'6', [](TMF& w) { w.SetSpeed(6); }},
    {'7', [](TMF& w) { w.SetSpeed(7); }},
    {'8', [](TMF& w) { w.SetSpeed(8); }},
    {'9', [](TMF& w) { w.SetSpeed(9); }},
    {'D', nextSong},
    {'I', [](TMF& w) { w.MNinfoClick(); }},
    {'M', [](TMF& w) { w.MNmaximClick(); }},
    {'N', [](TMF& w) { w.MNminimClick(); }},
    {'Q',
     [](TMF& w) {
         w.InfoAclick();
         w.InfoBclick();
     }},
    {'S', sound},
    {'Y', [](TMF& w) { w.MNzoomClick(); }},
    {'Z', [](TMF& w) { w.MNzoomClick(); }},
    {VK_ADD, [](TMF& w) { w.MNzoomClick(); }},
};

const KeyBinding ZoomKeys[] = {
    {VK_BACK, [](TMF& w) { w.MNzoomClick(); }},
    {VK_TAB,
     [](TMF& w) {
         w.InfoAclick();
         w.InfoBclick();
         w.InfoCclick();
     }},
    {VK_ESCAPE, [](TMF& w) { w.MNzoomClick(); }},
    {VK_LEFT, [](TMF& w) { MoveImageHorz(*w.Image, w.ClientRect(), w.Settings.MoveDelta); }},
    {VK_UP, [](TMF& w) { MoveImageVert(*w.Image, w.ClientRect(), w.Settings.MoveDelta); }},
    {VK_RIGHT, [](TMF& w) { MoveImageHorz(*w.Image, w.ClientRect(), -w.Settings.MoveDelta); }},
    {VK_DOWN, [](TMF& w) { MoveImageVert(*w.Image, w.ClientRect(), -w.Settings.MoveDelta); }},
    {'D', nextSong},
    {'M', [](TMF& w) { w.MNmaximClick(); }},
    {'N', [](TMF& w) { w.MNminimClick(); }},
    {'S', sound},
    {'Y', [](TMF& w) { w.MNzoomClick(); }},
    {'Z', [](TMF& w) { w.MNzoomClick(); }},
    {VK_ADD, [](TMF& w) { w.ZoomIn(); }},
    {VK_SUBTRACT, [](TMF& w) { w.ZoomOut(); }},
};

template <size_t N> const KeyBinding* binding(const KeyBinding (&table)[N], int key) {
    for (const KeyBinding& b : table)
        if (b.Key == key) return &b;
    return nullptr;
}

} // namespace

bool TMF::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    if (type == QEvent::Resize && watched == Image) Cache->Resized();
    if (type == QEvent::KeyRelease && !static_cast<QKeyEvent*>(e)->isAutoRepeat()) Cache->KeyReleased();
    if (type != QEvent::KeyPress && type != QEvent::Wheel) return QWidget::eventFilter(watched, e);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w))) return QWidget::eventFilter(watched, e);

    if (type == QEvent::KeyPress) {
        const int key = virtualKey(*static_cast<QKeyEvent*>(e));
        const bool acts = ActsOnKey(key);
        Cache->KeyPressed(static_cast<QKeyEvent*>(e)->isAutoRepeat());
        dispatch([&] { FormKeyDown(key); });
        Cache->KeyHandled();
        // A key the window acts on goes no further, even when its command failed: the focused
        // thumbnail strip would otherwise move its selection again and show a second picture.
        return acts;
    }
    auto* wheel = static_cast<QWheelEvent*>(e);
    // Qt hands on a wheel turned with Alt held as a sideways turn; Alt makes no difference here.
    const QPoint angle =
        wheel->modifiers() & Qt::AltModifier ? wheel->angleDelta().transposed() : wheel->angleDelta();
    dispatch([&] { FormMouseWheel(wheel->modifiers(), angle.y(), angle.x()); });
    return true; // the wheel goes no further, in every case
}

bool TMF::ActsOnKey(int key) const {
    return (Zoom.Factor == 0 ? binding(NormalKeys, key) : binding(ZoomKeys, key)) != nullptr;
}

bool TMF::FormKeyDown(int key) {
    const KeyBinding* b = Zoom.Factor == 0 ? binding(NormalKeys, key) : binding(ZoomKeys, key);
    if (!b) return false;
    b->Command(*this);
    return true;
}

void TMF::FormMouseWheel(Qt::KeyboardModifiers mods, int delta, int sideways) {
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    // A sideways turn (tilt wheel, sideways swipe) only pans, and only a zoomed picture.
    if (Zoom.Factor != 0 && sideways != 0) MoveImageHorz(*Image, ClientRect(), sideways);
    // No vertical movement (a touchpad's start or end of a scroll, a sideways turn) is no turn.
    if (delta == 0) return;
    if (Zoom.Factor == 0) {
        if (ctrl && delta > 0)
            MNzoomClick();
        else if (delta < 0)
            DoTimer();
        else
            BackTimer();
        return;
    }
    if (shift)
        MoveImageHorz(*Image, ClientRect(), delta);
    else if (!ctrl)
        MoveImageVert(*Image, ClientRect(), delta > 0 ? Settings.MoveDelta : -Settings.MoveDelta);
    else if (delta < 0)
        ZoomOut();
    else
        ZoomIn();
}

void TMF::ImageMouseDown(Qt::MouseButton, Qt::MouseButtons, QPoint pos) {
    AnchorX = pos.x();
    AnchorY = pos.y();
}

void TMF::ImageMouseUp(Qt::MouseButton button, Qt::MouseButtons held) {
    if (Zoom.Factor != 0) {
        if (button == Qt::RightButton || button == Qt::MiddleButton) MNzoomClick();
        return;
    }
    if (held & Qt::LeftButton) {
        ChordFlag = true;
        if (button == Qt::RightButton) DoTimer();
    } else if (held & Qt::RightButton) {
        ChordFlag = true;
        if (button == Qt::LeftButton) BackTimer();
    } else if (held & Qt::MiddleButton) {
        if (button == Qt::LeftButton) {
            JumpTo(1);
            BackTimer();
            BackTimer();
        } else if (button == Qt::RightButton) {
            JumpTo(List->Count() - 2);
            DoTimer();
            DoTimer();
        }
        ChordFlag = true;
    } else if (ChordFlag) {
        ChordFlag = false;
    } else if (button == Qt::LeftButton) {
        SetSpeed(0);
    } else if (button == Qt::RightButton) {
        OdkClick();
    } else if (button == Qt::MiddleButton) {
        MNzoomClick();
    }
}

void TMF::ImageMouseMove(Qt::MouseButtons held, QPoint pos) {
    if (Zoom.Factor == 0 || !(held & Qt::LeftButton)) return;
    const int x = pos.x(), y = pos.y(), step = Settings.MoveDelta;
    const QRect view = ClientRect();
    if (AnchorX - x > DragStepPx) {
        const int m = MoveImageHorz(*Image, view, -step);
        AnchorX = AnchorX - DragStepPx - m;
    } else if (x - AnchorX > DragStepPx) {
        const int m = MoveImageHorz(*Image, view, step);
        AnchorX = AnchorX + DragStepPx - m;
    } else if (x >= AnchorX) {
        if (AnchorY - y > DragStepPx) {
            const int m = MoveImageVert(*Image, view, -step);
            AnchorY = AnchorY - DragStepPx - m;
        } else if (y - AnchorY > DragStepPx) {
            const int m = MoveImageVert(*Image, view, step);
            AnchorY = AnchorY + DragStepPx - m;
        }
    }
}
