#pragma once
// Tells a running decode to stop, from another thread (DecodeQueue::Cancel). The decode looks at it
// between batches of rows and stops within a few milliseconds, making nothing.
//
// Some stretches of a decode cannot be stopped: the read of its file (a share that stopped answering
// may hold it for good) and a decode through Qt's image readers. The decode marks them (Held); the
// canceller learns from Cancel whether one is under way, so that it can count the worker busy until
// the decode has ended. A stretch never begins once the decode is cancelled.
#include <atomic>

namespace engine {

class DecodeCancel {
public:
    // The canceller's side; any thread. True when the decode is in a stretch that cannot be
    // stopped: it ends that stretch, then stops.
    bool Cancel() { return (FState.fetch_or(CancelledBit) >> 1) > 0; }
    bool Cancelled() const { return FState.load(std::memory_order_relaxed) & CancelledBit; }

    // The decode's side: a stretch that cannot be stopped, from construction to destruction. False
    // (and nothing marked) when the decode was cancelled before it began. A null canceller is never
    // cancelled.
    class Held {
    public:
        explicit Held(DecodeCancel* cancel) : FCancel(cancel) {
            if (!FCancel) return;
            unsigned state = FCancel->FState.load();
            do {
                if (state & CancelledBit) {
                    FCancel = nullptr;
                    FRefused = true;
                    return;
                }
            } while (!FCancel->FState.compare_exchange_weak(state, state + HeldStep));
        }
        ~Held() {
            if (FCancel) FCancel->FState.fetch_sub(HeldStep);
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        explicit operator bool() const { return !FRefused; }

    private:
        DecodeCancel* FCancel;
        bool FRefused = false;
    };

private:
    static constexpr unsigned CancelledBit = 1, HeldStep = 2;
    // The cancelled bit, and above it the number of stretches held now (two workers may share one
    // decode).
    std::atomic<unsigned> FState{0};
};

} // namespace engine
