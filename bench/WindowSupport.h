#pragma once
// What the benchmarks of the whole window share: the end of a widget's paint, and waiting for
// the window while its events run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <functional>

namespace bench {

// Calls OnPainted once a watched widget's paint event has been delivered. The image control's
// paint is delivered here and timed at its end; a list's viewport is painted through its scroll
// area, so its paint is let through and timed by a zero timer that fires right after it.
class PaintProbe : public QObject {
public:
    std::function<void(QObject* painted)> OnPainted;
    QObject* Direct = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Paint || FInside) return false;
        if (watched != Direct) {
            QTimer::singleShot(0, this, [this, watched] {
                if (OnPainted) OnPainted(watched);
            });
            return false;
        }
        FInside = true;
        watched->event(e);
        FInside = false;
        if (OnPainted) OnPainted(watched);
        return true;
    }

private:
    bool FInside = false;
};

inline void spinUntil(QCoreApplication& app, const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
}

inline void spinFor(QCoreApplication& app, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        app.processEvents(QEventLoop::WaitForMoreEvents, ms - int(t.elapsed()));
}

} // namespace bench
