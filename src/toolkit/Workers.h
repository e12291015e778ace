#pragma once
// The process's worker threads, which do everything that may wait on a disk or take long: decodes
// (DecodeQueue.h), and reading picture files and their headers as they are loaded (TWorkerTasks).
//
// The threads belong to the process and live as long as it does. A file read may block for good (a
// network share whose server went away), so nothing ever waits on a worker without a bound: the
// window's end waits a moment for the work still running, and a process whose workers are all
// stuck in a read ends without running its static destructors, which the stuck work could still
// reach once the read returns.
#include <QObject>
#include <functional>
#include <memory>

class QThreadPool;

namespace toolkit {

// The pool that runs all of the work above. Never destroyed.
QThreadPool& workers();

// Counts a task running on a worker from its start to its end (for the end of the process).
class TRunningTask {
public:
    TRunningTask();
    ~TRunningTask();
    TRunningTask(const TRunningTask&) = delete;
    TRunningTask& operator=(const TRunningTask&) = delete;
};

// Marks the stretch of a task that blocks in a file read: the end of the process does not wait for
// a read, which may never return.
class TReadingFile {
public:
    TReadingFile();
    ~TReadingFile();
    TReadingFile(const TReadingFile&) = delete;
    TReadingFile& operator=(const TReadingFile&) = delete;
};

// Called once the window has closed, before the application object goes: waits up to WorkersEndMs
// for the work still running, and for no read; if some is still running then, the process ends here
// with `exitCode`, before any destructor could pull something from under that work.
void leaveWorkers(int exitCode);

// Tasks of one owner on the workers, each handing a result back to the owner's thread. A task that
// finishes after its owner has gone hands nothing back and touches nothing of it.
class TWorkerTasks : public QObject {
public:
    // What a task hands back: run on the owner's thread, unless the owner is gone; an error it
    // raises is shown in the error box, as any handler's.
    using Done = std::function<void()>;
    using Work = std::function<Done()>;

    explicit TWorkerTasks(QObject* parent = nullptr);
    ~TWorkerTasks() override;

    // Runs `work` on a worker now; its Done (if any) runs on this object's thread afterwards. Should
    // `work` throw (out of memory, say), `failed` runs there instead, so that an owner waiting for
    // the task is never left waiting.
    void Run(Work work, Done failed = {});
    // Tasks started and not yet handed back.
    int Running() const { return FRunning; }

private:
    struct Mailbox;
    struct Result;
    bool event(QEvent* e) override;

    std::shared_ptr<Mailbox> FMailbox;
    int FRunning = 0;
};

} // namespace toolkit
