// Keys, mouse buttons, drag and wheel: the window sees every key and wheel turn first, and acts on
// them by the tables of Bindings.cpp, one per mode (normal and zoomed).
#include "MainU.h"

#include "Bindings.h"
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

TMode modeOf(const TZoomState& zoom) {
    return zoom.Factor == 0 ? TMode::Normal : TMode::Zoomed;
}

} // namespace

bool TMF::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    if (type == QEvent::Resize && watched == Image) Cache->Resized();
    if (type == QEvent::KeyRelease && !static_cast<QKeyEvent*>(e)->isAutoRepeat()) {
        const auto* k = static_cast<QKeyEvent*>(e);
        Cache->KeyReleased(k->key(), k->timestamp());
    }
    if (type != QEvent::KeyPress && type != QEvent::Wheel) return QWidget::eventFilter(watched, e);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w))) return QWidget::eventFilter(watched, e);

    if (type == QEvent::KeyPress) {
        const int key = virtualKey(*static_cast<QKeyEvent*>(e));
        const bool acts = ActsOnKey(key);
        const auto* k = static_cast<QKeyEvent*>(e);
        Cache->KeyPressed(k->isAutoRepeat(), k->key(), k->timestamp());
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
    return KeyBinding(modeOf(Zoom), key) != nullptr;
}

bool TMF::FormKeyDown(int key) {
    const TBinding* b = KeyBinding(modeOf(Zoom), key);
    if (!b) return false;
    RunCommand(*b);
    return true;
}

void TMF::FormMouseWheel(Qt::KeyboardModifiers mods, int delta, int sideways) {
    // A sideways turn (tilt wheel, sideways swipe) is a turn of its own: a diagonal one does both.
    if (sideways != 0)
        if (const TBinding* b = WheelBinding(modeOf(Zoom), TTurn::Sideways, mods)) RunCommand(*b, sideways);
    // No vertical movement (a touchpad's start or end of a scroll, a sideways turn) is no turn.
    if (delta == 0) return;
    if (const TBinding* b = WheelBinding(modeOf(Zoom), delta > 0 ? TTurn::Away : TTurn::Towards, mods))
        RunCommand(*b, delta);
}

void TMF::RunCommand(const TBinding& b, int turn, QPoint pointer) {
    switch (b.Command) {
    case TCommand::Close:
        MNcloseClick();
        break;
    case TCommand::SideMenu:
        OdkClick();
        break;
    case TCommand::Next:
        DoTimer();
        break;
    case TCommand::Previous:
        BackTimer();
        break;
    // The chords to the ends jump beside the end and step onto it. From the second picture a step
    // back shows the first; a step back from the first would do nothing. From the last but one a
    // step forward shows the last, and a second step, past it, ends the show there as any step past
    // the last does.
    case TCommand::First:
        JumpTo(1);
        BackTimer();
        break;
    case TCommand::Last:
        JumpTo(List->Count() - 2);
        DoTimer();
        DoTimer();
        break;
    case TCommand::Speed:
        SetSpeed(uint8_t(b.Argument));
        break;
    case TCommand::FileNames:
        MNinfoClick();
        break;
    case TCommand::FullScreen:
        MNmaximClick();
        break;
    case TCommand::Minimise:
        MNminimClick();
        break;
    case TCommand::HideStrips:
        InfoAclick();
        InfoBclick();
        if (b.Argument > 2) InfoCclick();
        break;
    case TCommand::Zoom:
        MNzoomClick();
        break;
    case TCommand::ZoomIn:
        ZoomIn();
        break;
    case TCommand::ZoomOut:
        ZoomOut();
        break;
    case TCommand::PanX:
        MoveImageHorz(*Image, ClientRect(), b.Argument * Settings.MoveDelta);
        break;
    case TCommand::PanY:
        MoveImageVert(*Image, ClientRect(), b.Argument * Settings.MoveDelta);
        break;
    case TCommand::PanXByTurn:
        MoveImageHorz(*Image, ClientRect(), turn);
        break;
    case TCommand::DragPan:
        DragPan(pointer);
        break;
    // The music keys do nothing until there is music.
    case TCommand::NextSong:
        if (Ring && !Ring->IsEmpty()) MNnextsongClick();
        break;
    case TCommand::Music:
        if (Ring && !Ring->IsEmpty()) MNsoundClick();
        break;
    }
}

void TMF::ImageMouseDown(Qt::MouseButton, Qt::MouseButtons, QPoint pos) {
    AnchorX = pos.x();
    AnchorY = pos.y();
}

void TMF::ImageMouseUp(Qt::MouseButton button, Qt::MouseButtons held) {
    const TMode mode = modeOf(Zoom);
    // A release while another button is held is a chord, and the release of that other button
    // afterwards is part of it, not a click; zoom mode has no chords.
    if (mode == TMode::Normal) {
        if (held & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) {
            ChordFlag = true;
        } else if (ChordFlag) {
            ChordFlag = false;
            return;
        }
    }
    if (const TBinding* b = ClickBinding(mode, button, held)) RunCommand(*b);
}

void TMF::ImageMouseMove(Qt::MouseButtons held, QPoint pos) {
    if (const TBinding* b = DragBinding(modeOf(Zoom), held)) RunCommand(*b, 0, pos);
}

void TMF::DragPan(QPoint pos) {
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
