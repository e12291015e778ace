#include "engine/DecodeQueue.h"

#include "engine/Heap.h"
#include "toolkit/HandOff.h"
#include "toolkit/Threads.h"
#include "toolkit/Workers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <mutex>

namespace engine {

namespace {

// What ThreadSanitizer is told of the pool's start and the posted result (HandOff.h).
toolkit::HandOff jobStarts;  // the window's thread to a worker, at the pool's start
toolkit::HandOff jobResults; // a worker to the queue's thread, with the posted result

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
    setUpHeap(); // the decodes' buffers come from a heap set up for them (Heap.h)
    FMailbox->Queue = this;
}

DecodeQueue::~DecodeQueue() {
    std::lock_guard lock(FMailbox->Mutex);
    FMailbox->Queue = nullptr; // results posted before this go with the object's pending events
}

int DecodeQueue::Add(int priority, DecodeJob job, Wanted wanted, Done done, DecodeWrapper wrapper) {
    toolkit::assertThreadOf(this, "DecodeQueue::Add");
    const int ticket = FNextTicket++;
    FWaiting.emplace(ticket,
                     Entry{priority, std::move(job), std::move(wanted), std::move(done), std::move(wrapper)});
    Pump();
    return ticket;
}

void DecodeQueue::Cancel(int ticket) {
    toolkit::assertThreadOf(this, "DecodeQueue::Cancel");
    FWaiting.erase(ticket);
    auto i = FStarted.find(ticket);
    if (i == FStarted.end()) return;
    if (i->second.Cancel->Cancel()) {
        FStopping.emplace(ticket, i->second.Workers);
    } else {
        // It stops within a few milliseconds on its own: its workers are free for what comes next.
        FRunning -= i->second.Workers;
        PumpLater();
    }
    FStarted.erase(i);
}

void DecodeQueue::SetPriority(int ticket, int priority) {
    toolkit::assertThreadOf(this, "DecodeQueue::SetPriority");
    auto i = FWaiting.find(ticket);
    if (i != FWaiting.end()) i->second.Priority = priority;
}

void DecodeQueue::PumpLater() {
    // Not from inside Cancel: its caller may be walking over what a decode's `wanted` changes.
    if (FPumpPosted || FWaiting.empty()) return;
    FPumpPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FPumpPosted = false;
            Pump();
        },
        Qt::QueuedConnection);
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
        const bool split = !entry.Wrapper && entry.Job.Splits() && FWorkers - FRunning >= 2;
        auto cancel = std::make_shared<DecodeCancel>();
        FStarted.emplace(ticket, RunningDecode{std::move(entry.OnDone), cancel, split ? 2 : 1});
        FRunning += split ? 2 : 1;
        ++FStartedCount;
        if (split)
            StartSplit(ticket, std::move(entry.Job), std::move(cancel));
        else
            StartWhole(ticket, std::move(entry.Job), std::move(entry.Wrapper), std::move(cancel));
    }
}

namespace {

// Hands a decode's result to its queue, unless the queue has gone.
template <class Mailbox, class Result> void post(Mailbox& mailbox, int ticket, QImage bitmap) {
    std::lock_guard lock(mailbox.Mutex);
    if (auto* queue = mailbox.Queue) {
        auto* result = new Result(ticket, std::move(bitmap));
        jobResults.Release();
        QCoreApplication::postEvent(queue, result);
    }
}

} // namespace

void DecodeQueue::StartWhole(int ticket, DecodeJob job, DecodeWrapper wrapper,
                             std::shared_ptr<DecodeCancel> cancel) {
    // The worker owns its copy of the job (the bytes are shared by reference count) and of its
    // wrapper, and touches nothing else but the mailbox and the cancel.
    auto* counted = new toolkit::TRunningTask; // counted from now, so that the end never misses it
    std::function<void()> run = [mailbox = FMailbox, ticket, job = std::move(job),
                                 wrapper = std::move(wrapper), cancel = std::move(cancel),
                                 counted]() mutable {
        jobStarts.Acquire();
        {
            // The job, its wrapper and the bitmap go before the count drops: what they hold is freed
            // before the end of the process may stop waiting.
            const DecodeJob own = std::move(job);
            const DecodeWrapper around = std::move(wrapper);
            QImage bitmap;
            try {
                bitmap = around ? around(own, cancel.get()) : own.Run(*cancel);
            } catch (...) {
                // no bitmap
            }
            post<Mailbox, Result>(*mailbox, ticket, std::move(bitmap));
        }
        cancel.reset();
        delete counted;
    };
    jobStarts.Release();
    toolkit::workers().start(std::move(run));
}

void DecodeQueue::StartSplit(int ticket, DecodeJob job, std::shared_ptr<DecodeCancel> cancel) {
    auto* counted = new toolkit::TRunningTask;
    // The first worker fetches the bytes and makes the bitmap, then starts a second worker on the
    // bottom band and decodes the top one; whichever ends last finishes the bitmap and posts it.
    std::function<void()> run = [mailbox = FMailbox, ticket, job = std::move(job), cancel = std::move(cancel),
                                 counted]() mutable {
        jobStarts.Acquire();
        {
            QImage bitmap;
            bool last = true;
            try {
                auto split = std::make_shared<SplitDecode>(std::move(job), std::move(cancel));
                if (split->Prepare()) {
                    bool started = false;
                    auto* second = new toolkit::TRunningTask;
                    try {
                        std::function<void()> bottom = [mailbox, ticket, split, second]() mutable {
                            jobStarts.Acquire();
                            {
                                QImage bitmap;
                                const bool last = split->Band(1, bitmap);
                                split.reset();
                                if (last) post<Mailbox, Result>(*mailbox, ticket, std::move(bitmap));
                            }
                            delete second;
                        };
                        jobStarts.Release();
                        toolkit::workers().start(std::move(bottom));
                        started = true;
                    } catch (...) {
                        delete second;
                    }
                    last = split->Band(0, bitmap);
                    if (!started) last = split->Band(1, bitmap); // no second worker: both bands here
                } else {
                    bitmap = split->Whole();
                }
            } catch (...) {
                // no bitmap
            }
            if (last) post<Mailbox, Result>(*mailbox, ticket, std::move(bitmap));
        }
        delete counted;
    };
    jobStarts.Release();
    toolkit::workers().start(std::move(run));
}

bool DecodeQueue::event(QEvent* e) {
    if (e->type() != Result::Type()) return QObject::event(e);
    jobResults.Acquire();
    const auto* result = static_cast<const Result*>(e);
    Finished(result->Ticket, result->Bitmap);
    return true;
}

void DecodeQueue::Finished(int ticket, const QImage& bitmap) {
    toolkit::assertThreadOf(this, "DecodeQueue::Finished");
    if (auto i = FStarted.find(ticket); i != FStarted.end()) {
        FRunning -= i->second.Workers;
        Done done = std::move(i->second.OnDone);
        FStarted.erase(i);
        if (done) done(bitmap);
    } else if (auto s = FStopping.find(ticket); s != FStopping.end()) {
        FRunning -= s->second; // cancelled while it could not stop: its workers are free only now
        FStopping.erase(s);
    } // else cancelled, and its workers counted free then
    Pump();
}

} // namespace engine
