#pragma once
// A timer with the semantics the viewer relies on: an interval of 0 never fires, even when enabled;
// writing the interval or enabled state it already has changes nothing (a running period goes on);
// writing a new one restarts the period from that moment.
#include <QObject>
#include <QTimer>
#include <functional>

namespace toolkit {

class TTimer : public QObject {
public:
    explicit TTimer(QObject* parent = nullptr, int interval = 1000, bool enabled = true);

    int Interval() const { return FInterval; }
    void SetInterval(int ms);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);
    // Whether a tick is actually pending (enabled with an interval above 0).
    bool Active() const { return FTimer.isActive(); }
    // Milliseconds to the next tick; -1 when none is pending.
    int RemainingTime() const { return FTimer.remainingTime(); }

    std::function<void()> OnTimer;

private:
    void Update();

    QTimer FTimer;
    int FInterval;
    bool FEnabled;
};

} // namespace toolkit
