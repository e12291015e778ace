/*
 * Keeps a QTimer in step with the stored interval and enabled state through Update(), and hands
 * its ticks to OnTimer by way of dispatch().
 */
#include "toolkit/Timer.h"

#include "toolkit/Application.h"

namespace toolkit {

TTimer::TTimer(QObject* parent, int interval, bool enabled)
    : QObject(parent), FInterval(interval), FEnabled(enabled) {
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
        // OnTimer is looked up at each tick, so it may be set after construction.
        if (OnTimer) dispatch(OnTimer);
    });
    Update();
}

void TTimer::SetInterval(int ms) {
    if (ms == FInterval) return;
    FInterval = ms;
    Update();
}

void TTimer::SetEnabled(bool on) {
    if (on == FEnabled) return;
    FEnabled = on;
    Update();
}

void TTimer::Update() {
    FTimer.stop();
    // A QTimer started with 0 would fire on every pass of the event loop.
    if (FEnabled && FInterval > 0) FTimer.start(FInterval);
}

} // namespace toolkit
