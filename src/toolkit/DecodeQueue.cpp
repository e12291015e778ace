#include "toolkit/DecodeQueue.h"

#include <QMetaObject>

namespace toolkit {

DecodeQueue::DecodeQueue(int workers, QObject* parent) : QObject(parent), FWorkers(std::max(1, workers)) {
    FPool.setMaxThreadCount(FWorkers);
}

DecodeQueue::~DecodeQueue() {
    FWaiting.clear();
    FStarted.clear();
    // A worker ends by posting its result to this object; once it has, the object may go, and
    // its posted results go with it.
    FPool.waitForDone();
}

int DecodeQueue::Add(int priority, DecodeJob job, Wanted wanted, Done done) {
    const int ticket = FNextTicket++;
    FWaiting.emplace(ticket, Entry{priority, std::move(job), std::move(wanted), std::move(done)});
    Pump();
    return ticket;
}

void DecodeQueue::Cancel(int ticket) {
    FWaiting.erase(ticket);
    FStarted.erase(ticket);
}

void DecodeQueue::SetPriority(int ticket, int priority) {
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
        // touches nothing else.
        FPool.start([this, ticket, job = std::move(entry.Job)] {
            QImage bitmap;
            try {
                bitmap = job.Run();
            } catch (...) {
                // no bitmap
            }
            QMetaObject::invokeMethod(
                this, [this, ticket, bitmap] { Finished(ticket, bitmap); }, Qt::QueuedConnection);
        });
    }
}

void DecodeQueue::Finished(int ticket, const QImage& bitmap) {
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
