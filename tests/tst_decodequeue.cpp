// The decode queue as a window closing sees it: it goes at once, and a decode still running (a
// file read that hangs, a huge picture) finishes unheard, touching nothing of the queue.
#include "toolkit/DecodeQueue.h"

#include <QSemaphore>
#include <QTest>
#include <atomic>
#include <memory>

namespace {

// A decode whose reading of its bytes holds its worker until `gate` opens (at most ten seconds).
struct Hold {
    std::shared_ptr<QSemaphore> Gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> Stage = std::make_shared<std::atomic<int>>(0); // 1 reading, 2 done
    toolkit::DecodeJob Job() const {
        toolkit::DecodeJob job;
        job.Source = QRect(0, 0, 1, 1);
        job.Size = QSize(1, 1);
        job.Fetch = [gate = Gate, stage = Stage] {
            *stage = 1;
            if (gate->tryAcquire(1, 10000)) gate->release();
            *stage = 2;
            return QByteArray();
        };
        return job;
    }
};

} // namespace

class TestDecodeQueue : public QObject {
    Q_OBJECT
private slots:
    void goesWithoutWaitingForItsDecodes() {
        Hold hold;
        bool heard = false;
        auto queue = std::make_unique<toolkit::DecodeQueue>(1);
        queue->Add(0, hold.Job(), {}, [&](const QImage&) { heard = true; });
        queue->Add(0, hold.Job(), {}, [&](const QImage&) { heard = true; }); // waits its turn
        QTRY_COMPARE(hold.Stage->load(), 1);
        queue.reset();
        QCOMPARE(hold.Stage->load(), 1); // still reading when the queue had gone
        hold.Gate->release();
        QTRY_COMPARE(hold.Stage->load(), 2);
        QTest::qWait(20); // a result posted by the decode would arrive now
        QVERIFY(!heard);
    }
};

QTEST_GUILESS_MAIN(TestDecodeQueue)
#include "tst_decodequeue.moc"
