#include "toolkit/Workers.h"

#include "Tunables.h"
#include "toolkit/Application.h"
#include "toolkit/HandOff.h"
#include "toolkit/Threads.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace toolkit {

namespace {

// What ThreadSanitizer is told of a task's start and its posted result (HandOff.h).
HandOff taskStarts;
HandOff taskResults;

// The work running on the workers, and how much of it is blocked in a file read.
struct RunningWork {
    std::mutex Mutex;
    std::condition_variable Changed;
    int Count = 0;
    int Reading = 0;
};
RunningWork& runningWork() {
    // Never destroyed: a worker may still end its task while the process exits.
    static RunningWork* r = new RunningWork;
    return *r;
}

// Whether everything still running is blocked in a read, after waiting up to `ms` for that.
bool waitForWork(int ms) {
    RunningWork& r = runningWork();
    std::unique_lock lock(r.Mutex);
    r.Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return r.Count == r.Reading; });
    return r.Count == 0;
}

void waitForRunningWork() {
    waitForWork(WorkersEndMs);
}

} // namespace

// The process's worker threads. Never destroyed: a task may outlive every queue and window.
// Their threads are never ended either, neither when idle nor at exit (so no waitForDone, which
// deletes them): a Qt thread that is still ending as the process exits holds the last reference to
// its thread data, which the leak check at exit cannot tell from a leak.
QThreadPool& workers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(WorkerThreads);
        p->setExpiryTimeout(-1);
        qAddPostRoutine(waitForRunningWork);
        return p;
    }();
    return *pool;
}

TRunningTask::TRunningTask() {
    RunningWork& r = runningWork();
    std::lock_guard lock(r.Mutex);
    ++r.Count;
}

TRunningTask::~TRunningTask() {
    RunningWork& r = runningWork();
    std::lock_guard lock(r.Mutex);
    --r.Count;
    r.Changed.notify_all();
}

TReadingFile::TReadingFile() {
    RunningWork& r = runningWork();
    std::lock_guard lock(r.Mutex);
    ++r.Reading;
    r.Changed.notify_all();
}

TReadingFile::~TReadingFile() {
    RunningWork& r = runningWork();
    std::lock_guard lock(r.Mutex);
    --r.Reading;
    r.Changed.notify_all();
}

void leaveWorkers(int exitCode) {
    if (waitForWork(WorkersEndMs)) return;
    // A worker is stuck (a read that does not return): once it returns it would go on into the
    // image readers, which the process's destructors take down. Nothing is left to save.
    std::fflush(nullptr);
    _exit(exitCode);
}

// ---- TWorkerTasks ----

struct TWorkerTasks::Result : QEvent {
    explicit Result(Done done) : QEvent(Type()), Then(std::move(done)) {}
    static QEvent::Type Type() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    Done Then;
};

struct TWorkerTasks::Mailbox {
    std::mutex Mutex;
    TWorkerTasks* Owner; // null once the owner is gone
};

TWorkerTasks::TWorkerTasks(QObject* parent) : QObject(parent), FMailbox(std::make_shared<Mailbox>()) {
    FMailbox->Owner = this;
}

TWorkerTasks::~TWorkerTasks() {
    std::lock_guard lock(FMailbox->Mutex);
    FMailbox->Owner = nullptr; // results posted before this go with the object's pending events
}

void TWorkerTasks::Run(Work work, Done failed) {
    assertThreadOf(this, "TWorkerTasks::Run");
    ++FRunning;
    auto* counted = new TRunningTask; // counted from now, so that the end never misses it
    std::function<void()> run = [mailbox = FMailbox, work = std::move(work), failed = std::move(failed),
                                 counted]() mutable {
        taskStarts.Acquire();
        {
            Done done;
            try {
                done = work();
            } catch (...) {
                done = std::move(failed);
            }
            work = nullptr; // what the task held goes before the count drops
            failed = nullptr;
            std::lock_guard lock(mailbox->Mutex);
            if (TWorkerTasks* owner = mailbox->Owner) {
                auto* result = new Result(std::move(done));
                taskResults.Release();
                QCoreApplication::postEvent(owner, result);
            }
        }
        delete counted;
    };
    taskStarts.Release();
    workers().start(std::move(run));
}

bool TWorkerTasks::event(QEvent* e) {
    if (e->type() != Result::Type()) return QObject::event(e);
    taskResults.Acquire();
    --FRunning;
    // Handed back as any handler of the window: an error is shown in the error box.
    if (auto* result = static_cast<Result*>(e); result->Then) dispatch(std::move(result->Then));
    return true;
}

} // namespace toolkit
