#pragma once
// Decodes pictures on worker threads so that the window's thread never waits for one. The queue
// itself lives on the window's thread: decodes wait in it by priority, each asked just before it
// starts whether it is still wanted (so that a row scrolled away or a picture stepped past is never
// decoded), and each decode's result is handed back on the window's thread.
//
// The worker threads belong to the process, not to a queue: a queue that goes (its window closed)
// returns at once, and the decodes it had running finish on their own with their own copies of
// what they decode; their results go nowhere and nothing of the queue is touched after it is gone.
// When the application object goes, it waits a moment for such decodes, so that none is still in
// the middle of the image readers while the process takes them down.
//
// A decode that may be split (DecodeJob::Split), has no wrapper and starts while two of the queue's
// workers are idle is shared by both: each decodes a band of its rows (SplitDecode), and `done` is called
// once with the joined bitmap. A cancelled decode that is running stops within a few milliseconds and its
// workers count as idle at once, unless it is in a stretch that cannot be stopped (its file read,
// Qt's readers): then they count as busy until the decode has ended.
#include "engine/PictureDecoder.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace engine {

// The one scale of priorities on which the viewer queues its decodes (Add takes it as a number):
// lower starts first, equal ones in order of arrival.
enum class DecodePriority : int {
    Current = 0,  // what the picture area waits for: the current picture fitted, or its zoomed part
    Preview = 1,  // a quick look at the picture that a burst of steps is on
    Cell = 2,     // the visible cells of the thumbnail strip
    Next = 3,     // the picture after the current one, for a step forward
    Previous = 4, // the one before it
    // A file that is no picture, recorded in the shared thumbnail cache: it only saves other
    // programs' time, so it waits for the decodes of pictures.
    FailureRecord = 5,
};

class DecodeQueue : public QObject {
public:
    // At most `workers` workers run this queue's decodes at a time (a split decode takes two).
    explicit DecodeQueue(int workers, QObject* parent = nullptr);
    // Drops what waits and returns at once; the decodes running are left to finish unheard.
    ~DecodeQueue() override;

    using Wanted = std::function<bool()>;
    using Done = std::function<void(const QImage& bitmap)>; // a null bitmap when the decode failed

    // Queues `job`; lower priorities start first, equal ones in order. `wanted` (may be empty) is
    // asked just before the decode would start; `done` runs on this object's thread. `wrapper` (may
    // be empty) runs on the worker in place of the job's Run (DecodeWrapper). Returns a ticket for
    // Cancel, never 0.
    int Add(int priority, DecodeJob job, Wanted wanted, Done done, DecodeWrapper wrapper = {});
    // A waiting decode is dropped; a running one is told to stop, and its `done` is not called.
    // Waiting decodes that its workers could take start at the next Add or from the event loop,
    // never inside Cancel.
    void Cancel(int ticket);
    // A waiting decode moves to another priority; a running one is left alone.
    void SetPriority(int ticket, int priority);
    // Whether the ticket's decode waits or runs (and is not cancelled).
    bool Pending(int ticket) const;
    bool Started(int ticket) const;

    int Waiting() const { return int(FWaiting.size()); }
    // The workers busy with this queue's decodes: a split decode holds two until both its bands
    // have ended; a cancelled one holds none from the cancel on, or, cancelled in a stretch that
    // cannot be stopped, from its end on.
    int Running() const { return FRunning; }
    bool Idle() const { return FWaiting.empty() && FRunning == 0; }
    int StartedCount() const { return FStartedCount; } // decodes begun since construction

private:
    struct Entry {
        int Priority;
        DecodeJob Job;
        Wanted IsWanted;
        Done OnDone;
        DecodeWrapper Wrapper;
    };
    // Where a finished decode hands its result: shared with the decodes running, and emptied when
    // the queue goes.
    struct RunningDecode {
        Done OnDone;
        std::shared_ptr<DecodeCancel> Cancel;
        int Workers; // 2 when split
    };
    struct Mailbox;
    struct Result;
    bool event(QEvent* e) override; // a Result arrives
    void Pump();
    void PumpLater();
    void StartWhole(int ticket, DecodeJob job, DecodeWrapper wrapper, std::shared_ptr<DecodeCancel> cancel);
    void StartSplit(int ticket, DecodeJob job, std::shared_ptr<DecodeCancel> cancel);
    void Finished(int ticket, const QImage& bitmap);

    std::shared_ptr<Mailbox> FMailbox;
    std::map<int, Entry> FWaiting;         // by ticket, i.e. in order of arrival
    std::map<int, RunningDecode> FStarted; // running and not cancelled
    // Cancelled in a stretch that cannot be stopped: the workers each holds until its result comes.
    std::map<int, int> FStopping;
    bool FPumpPosted = false;
    int FWorkers;
    int FRunning = 0;
    int FNextTicket = 1;
    int FStartedCount = 0;
};

} // namespace engine
