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
#include "toolkit/PictureDecoder.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace toolkit {

class DecodeQueue : public QObject {
public:
    // At most `workers` of this queue's decodes run at a time.
    explicit DecodeQueue(int workers, QObject* parent = nullptr);
    // Drops what waits and returns at once; the decodes running are left to finish unheard.
    ~DecodeQueue() override;

    using Wanted = std::function<bool()>;
    using Done = std::function<void(const QImage& bitmap)>; // a null bitmap when the decode failed

    // Queues `job`; lower priorities start first, equal ones in order. `wanted` (may be empty) is
    // asked just before the decode would start; `done` runs on this object's thread. Returns a
    // ticket for Cancel, never 0.
    int Add(int priority, DecodeJob job, Wanted wanted, Done done);
    // A waiting decode is dropped; a running one runs on, but its `done` is not called.
    void Cancel(int ticket);
    // A waiting decode moves to another priority; a running one is left alone.
    void SetPriority(int ticket, int priority);
    // Whether the ticket's decode waits or runs (and is not cancelled).
    bool Pending(int ticket) const;
    bool Started(int ticket) const;

    int Waiting() const { return int(FWaiting.size()); }
    int Running() const { return FRunning; }
    bool Idle() const { return FWaiting.empty() && FRunning == 0; }
    int StartedCount() const { return FStartedCount; } // decodes begun since construction

private:
    struct Entry {
        int Priority;
        DecodeJob Job;
        Wanted IsWanted;
        Done OnDone;
    };
    // Where a finished decode hands its result: shared with the decodes running, and emptied when
    // the queue goes.
    struct Mailbox;
    struct Result;
    bool event(QEvent* e) override; // a Result arrives
    void Pump();
    void Finished(int ticket, const QImage& bitmap);

    std::shared_ptr<Mailbox> FMailbox;
    std::map<int, Entry> FWaiting; // by ticket, i.e. in order of arrival
    std::map<int, Done> FStarted;  // running and not cancelled
    int FWorkers;
    int FRunning = 0;
    int FNextTicket = 1;
    int FStartedCount = 0;
};

} // namespace toolkit
