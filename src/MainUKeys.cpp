// Keys: the window sees every key press first, and acts on it by one table per mode.
#include "MainU.h"

#include "toolkit/Application.h"
#include "toolkit/Keys.h"

#include <QEvent>
#include <QKeyEvent>

using namespace toolkit;

bool TMF::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w))) {
            const int key = virtualKey(*static_cast<QKeyEvent*>(e));
            bool acted = false;
            dispatch([&] { acted = FormKeyDown(key); });
            return acted;
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool TMF::FormKeyDown(int key) {
    switch (key) {
    case VK_ESCAPE:
        MNcloseClick();
        return true;
    default:
        return false;
    }
}
