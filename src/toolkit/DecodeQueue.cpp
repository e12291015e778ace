#include "toolkit/DecodeQueue.h"

#include "toolkit/HandOff.h"
#include "toolkit/Threads.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace toolkit {

namespace {

// How long the application object's end waits for decodes still running: one decode of a huge
// picture, not a file read that hangs on a network share.
constexpr int WorkersEndMs = 3000;

// What ThreadSanitizer is told of the pool's start and the posted result (HandOff.h).
HandOff jobStarts;  // the window's thread to a worker, at the pool's start
HandOff jobResults; // a worker to the queue's thread, with the posted result

// The decodes running on the workers, so that the application object's end can wait for them.
struct RunningDecodes {
    std::mutex Mutex;
    std::condition_variable None;
    int Count = 0;
};
RunningDecodes& runningDecodes() {
    // Never destroyed: a worker may still end a decode while the process exits.
    static RunningDecodes* r = new RunningDecodes;
    return *r;
}

void waitForRunningDecodes() {
    RunningDecodes& r = runningDecodes();
    std::unique_lock lock(r.Mutex);
    r.None.wait_for(lock, std::chrono::milliseconds(WorkersEndMs), [&] { return r.Count == 0; });
}

// The process's decode threads. Never destroyed: a decode may outlive every queue and window.
// Their threads are never ended either, neither when idle nor at exit (so no waitForDone, which
// deletes them): a Qt thread still ending when the process exits holds the last reference to its
// thread data, which the leak check at exit then now and then reports as lost.
QThreadPool& workers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // Each queue keeps to its own number; this only bounds queues gone and running at once.
        p->setMaxThreadCount(16);
        p->setExpiryTimeout(-1);
        qAddPostRoutine(waitForRunningDecodes);
        return p;
    }();
    return *pool;
}

} // namespace

// A decode's result, posted to the queue's thread.
struct DecodeQueue::Result : QEvent {
    Result(int ticket, QImage bitmap) : QEvent(Type()), Ticket(ticket), Bitmap(std::move(bitmap)) {}
    static QEvent::Type Type() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    const int Ticket;
    const QImage Bitmap;
};

struct DecodeQueue::Mailbox {
    std::mutex Mutex;
    DecodeQueue* Queue; // null once the queue is gone
};

DecodeQueue::DecodeQueue(int workers, QObject* parent)
    : QObject(parent), FMailbox(std::make_shared<Mailbox>()), FWorkers(std::max(1, workers)) {
    FMailbox->Queue = this;
}

DecodeQueue::~DecodeQueue() {
    std::lock_guard lock(FMailbox->Mutex);
    FMailbox->Queue = nullptr; // results posted before this go with the object's pending events
}

int DecodeQueue::Add(int priority, DecodeJob job, Wanted wanted, Done done) {
    assertThreadOf(this, "DecodeQueue::Add");
    const int ticket = FNextTicket++;
    FWaiting.emplace(ticket, Entry{priority, std::move(job), std::move(wanted), std::move(done)});
    Pump();
    return ticket;
}

void DecodeQueue::Cancel(int ticket) {
    assertThreadOf(this, "DecodeQueue::Cancel");
    FWaiting.erase(ticket);
    FStarted.erase(ticket);
}

void DecodeQueue::SetPriority(int ticket, int priority) {
    assertThreadOf(this, "DecodeQueue::SetPriority");
    auto i = FWaiting.find(ticket);
    if (i != FWaiting.end()) i->second.Priority = priority;
}

bool DecodeQueue::Pending(int ticket) const {
    return FWaiting.count(ticket) || FStarted.count(ticket);
}

bool DecodeQueue::Started(int ticket) const {
    return FStarted.count(ticket) > 0;
}

void DecodeQueue::Pump() {
    while (FRunning < FWorkers && !FWaiting.empty()) {
        auto next = FWaiting.begin();
        for (auto i = FWaiting.begin(); i != FWaiting.end(); ++i)
            if (i->second.Priority < next->second.Priority) next = i;
        const int ticket = next->first;
        Entry entry = std::move(next->second);
        FWaiting.erase(next);
        if (entry.IsWanted && !entry.IsWanted()) continue;
        FStarted.emplace(ticket, std::move(entry.OnDone));
        ++FRunning;
        ++FStartedCount;
        // The worker owns its copy of the job (the bytes are shared by reference count) and
        // touches nothing else but the mailbox.
        std::function<void()> run = [mailbox = FMailbox, ticket, job = std::move(entry.Job)]() mutable {
            jobStarts.Acquire();
            {
                // The job and the bitmap go before the count drops: what they hold is freed
                // before the end of the process may stop waiting.
                const DecodeJob own = std::move(job);
                QImage bitmap;
                try {
                    bitmap = own.Run();
                } catch (...) {
                    // no bitmap
                }
                std::lock_guard lock(mailbox->Mutex);
                if (DecodeQueue* queue = mailbox->Queue) {
                    auto* result = new Result(ticket, std::move(bitmap));
                    jobResults.Release();
                    QCoreApplication::postEvent(queue, result);
                }
            }
            RunningDecodes& r = runningDecodes();
            std::lock_guard lock(r.Mutex);
            if (--r.Count == 0) r.None.notify_all();
        };
        {
            RunningDecodes& r = runningDecodes();
            std::lock_guard lock(r.Mutex);
            ++r.Count;
        }
        jobStarts.Release();
        workers().start(std::move(run));
    }
}

bool DecodeQueue::event(QEvent* e) {
    if (e->type() != Result::Type()) return QObject::event(e);
    jobResults.Acquire();
    const auto* result = static_cast<const Result*>(e);
    Finished(result->Ticket, result->Bitmap);
    return true;
}

void DecodeQueue::Finished(int ticket, const QImage& bitmap) {
    assertThreadOf(this, "DecodeQueue::Finished");
    --FRunning;
    auto i = FStarted.find(ticket);
    if (i != FStarted.end()) {
        Done done = std::move(i->second);
        FStarted.erase(i);
        if (done) done(bitmap);
    }
    Pump();
}

} // namespace toolkit
