#include "toolkit/DecodeQueue.h"

#include "toolkit/HandOff.h"
#include "toolkit/Threads.h"
#include "toolkit/Workers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <mutex>

namespace toolkit {

namespace {

// What ThreadSanitizer is told of the pool's start and the posted result (HandOff.h).
HandOff jobStarts;  // the window's thread to a worker, at the pool's start
HandOff jobResults; // a worker to the queue's thread, with the posted result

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
        auto* counted = new TRunningTask; // counted from now, so that the end never misses it
        std::function<void()> run = [mailbox = FMailbox, ticket, job = std::move(entry.Job),
                                     counted]() mutable {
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
            delete counted;
        };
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
