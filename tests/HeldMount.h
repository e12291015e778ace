#pragma once
// A folder seen through holdfs (tests/holdfs/holdfs.cpp): the same files, read-only, at a mount point
// of its own, where reads can be held to play a disk or a share that stops answering while listings
// and stat still answer. For as long as the object lives:
//
//     HeldMount mount(source);
//     QVERIFY2(mount.Up(), mount.Error());
//     QVERIFY(mount.Hold());                // from now on every read through Path() waits
//     ... start what reads mount.Path() + "/a.jpg" ...
//     QVERIFY(mount.WaitForBlockedRead());  // one read is waiting now
//     QVERIFY(mount.Release());             // the waiting reads complete with the real bytes
//
// Hold and Release return once holdfs has taken them, so the next read is held or not for certain.
// The destructor releases, unmounts and ends holdfs, and if holdfs could not, unmounts the folder
// itself: no test leaves a mount behind, whatever it failed on. A process or thread blocked in a
// held read cannot end, not even by SIGKILL, until the read is released: declare the HeldMount
// after the program (E2EProgram) or thread that reads through it, so that it ends first.
//
// Build with libfuse3 (tools/deps.sh); without it Available() is false and Up() never is. The waits
// process events, as QTRY_VERIFY does.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mount.h>

class HeldMount {
public:
    // What waits while held, beside reads: opening a file, or listing a folder.
    enum class Also { Nothing, Opens, Listings };

    explicit HeldMount(const QString& source, Also also = Also::Nothing) {
#ifdef SORVEL_HOLDFS
        if (!FDir.isValid() || !QDir(FDir.path()).mkdir(QStringLiteral("mnt"))) {
            FError = "no temporary folder for the mount point";
            return;
        }
        FPath = QFileInfo(FDir.filePath(QStringLiteral("mnt"))).canonicalFilePath();
        FStatus = FDir.filePath(QStringLiteral("status"));
        QStringList args{QStringLiteral("--status"), FStatus, source, FPath};
        if (also == Also::Opens) args.prepend(QStringLiteral("--hold-open"));
        if (also == Also::Listings) args.prepend(QStringLiteral("--hold-list"));
        // Its messages go where the test's go, to be read beside the failure.
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.start(QStringLiteral(SORVEL_HOLDFS), args);
        if (!WaitFor([](const Status& s) { return s.Mounted; }, StartMs))
            FError = "holdfs did not mount " + QFile::encodeName(source) + " (its message is above)";
#else
        Q_UNUSED(source);
        Q_UNUSED(also);
        FError = "built without libfuse3: no holdfs";
#endif
    }

    ~HeldMount() {
        if (FProcess.state() != QProcess::NotRunning) {
            // holdfs releases what waits, unmounts and ends.
            ::kill(pid_t(FProcess.processId()), SIGTERM);
            if (!FProcess.waitForFinished(StartMs)) {
                FProcess.kill();
                FProcess.waitForFinished(StartMs);
            }
        }
        if (!FPath.isEmpty() && IsMounted(FPath)) {
            const QByteArray path = QFile::encodeName(FPath);
            if (umount2(path.constData(), MNT_DETACH) != 0)
                QProcess::execute(QStringLiteral("fusermount3"),
                                  {QStringLiteral("-u"), QStringLiteral("-z"), FPath});
        }
        // Removing the folder must never walk into a mount that is still there.
        if (!FPath.isEmpty() && IsMounted(FPath)) FDir.setAutoRemove(false);
    }

    HeldMount(const HeldMount&) = delete;
    HeldMount& operator=(const HeldMount&) = delete;

    static constexpr bool Available() {
#ifdef SORVEL_HOLDFS
        return true;
#else
        return false;
#endif
    }

    bool Up() const {
        return FError.isEmpty();
    }
    const char* Error() const {
        return FError.constData();
    }
    // The mount point: the source's files at the same relative paths.
    QString Path() const {
        return FPath;
    }

    bool Hold() {
        return Signal(SIGUSR1, [](const Status& s) { return s.Held; });
    }
    bool Release() {
        return Signal(SIGUSR2, [](const Status& s) { return !s.Held; });
    }
    // Releases from any thread, at once and without waiting: for a watchdog that ends a wait which
    // should never have been.
    void ReleaseFromAnyThread() const {
        ::kill(pid_t(FProcess.processId()), SIGUSR2);
    }

    // Requests waiting now: reads, and opens or listings when those are held.
    int WaitingReads() const {
        return ReadStatus().Waiting;
    }
    // Read requests that reached holdfs so far, held or not.
    long Reads() const {
        return ReadStatus().Reads;
    }

    // Whether at least `count` requests came to wait within `ms`.
    bool WaitForBlockedReads(int count, int ms = StartMs) {
        return WaitFor([count](const Status& s) { return s.Waiting >= count; }, ms);
    }
    bool WaitForBlockedRead(int ms = StartMs) {
        return WaitForBlockedReads(1, ms);
    }

    // Whether `path` is a mount point now, from the kernel's table: asking the mount itself could
    // hang or fail on one whose server is gone.
    static bool IsMounted(const QString& path) {
        const std::string wanted = QFile::encodeName(path).toStdString();
        std::ifstream table("/proc/self/mountinfo");
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string point;
            for (int i = 0; i < 5; ++i)
                fields >> point; // the fifth field is the mount point
            if (Unescaped(point) == wanted) return true;
        }
        return false;
    }

private:
    // A deadline against a hang, not a measure: ample on a loaded machine.
    static constexpr int StartMs = 20000;

    struct Status {
        bool Mounted = false;
        bool Held = false;
        int Waiting = 0;
        long Reads = 0;
    };

    Status ReadStatus() const {
        Status s;
        std::ifstream in(QFile::encodeName(FStatus).toStdString());
        std::string key;
        long value = 0;
        while (in >> key >> value) {
            if (key == "mounted")
                s.Mounted = value != 0;
            else if (key == "held")
                s.Held = value != 0;
            else if (key == "waiting")
                s.Waiting = int(value);
            else if (key == "reads")
                s.Reads = value;
        }
        return s;
    }

    template <typename Predicate> bool WaitFor(Predicate done, int ms) {
        bool reached = false;
        const bool ended = QTest::qWaitFor(
            [&] {
                reached = done(ReadStatus());
                return reached || FProcess.state() == QProcess::NotRunning;
            },
            ms);
        return ended && reached && FProcess.state() != QProcess::NotRunning;
    }

    template <typename Predicate> bool Signal(int sig, Predicate taken) {
        if (!Up() || FProcess.state() == QProcess::NotRunning) return false;
        ::kill(pid_t(FProcess.processId()), sig);
        return WaitFor(taken, StartMs);
    }

    // The table writes space, tab, newline and backslash as \ooo.
    static std::string Unescaped(const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 3 < s.size()) {
                out += char(std::stoi(s.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                out += s[i];
            }
        }
        return out;
    }

    QTemporaryDir FDir;
    QProcess FProcess;
    QString FPath;
    QString FStatus;
    QByteArray FError;
};
