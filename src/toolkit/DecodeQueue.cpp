#include "toolkit/DecodeQueue.h"

#include "toolkit/Threads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <mutex>

namespace toolkit {

namespace {

// How long the application object's end waits for decodes still running: one decode of a huge
// picture, not a file read that hangs on a network share.
constexpr int WorkersEndMs = 3000;

// The process's decode threads. Never destroyed: a decode may outlive every queue and window.
QThreadPool& workers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // Each queue keeps to its own number; this only bounds queues gone and running at once.
        p->setMaxThreadCount(16);
        qAddPostRoutine([] { workers().waitForDone(WorkersEndMs); });
        return p;
    }();
    return *pool;
}

} // namespace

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
        workers().start([mailbox = FMailbox, ticket, job = std::move(entry.Job)] {
            QImage bitmap;
            try {
                bitmap = job.Run();
            } catch (...) {
                // no bitmap
            }
            std::lock_guard lock(mailbox->Mutex);
            if (DecodeQueue* queue = mailbox->Queue)
                QMetaObject::invokeMethod(
                    queue, [queue, ticket, bitmap] { queue->Finished(ticket, bitmap); },
                    Qt::QueuedConnection);
        });
    }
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
