// The decode queue's contract: decodes start lowest priority first, equal ones in order of arrival;
// `wanted` is asked just before a decode would start; a cancelled decode is never heard of, and one
// cancelled while it runs gives its workers back at once unless it is in its file read; a decode
// that may be split takes two idle workers and hands back the bitmap the whole decode makes, unless
// a wrapper set around it runs it; and a queue that goes returns at once while a decode still
// running (a file read that hangs, a huge picture) finishes unheard, touching nothing of the queue.
#include "JpegHelpers.h"
#include "PictureHelpers.h"
#include "engine/DecodeQueue.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

using Moves = QList<QPair<int, int>>; // (decode, new priority)
using testjpeg::Coding;
using testjpeg::Kind;

namespace {

// A decode that fails at once (a null bitmap), calling `onRun` on its worker first.
engine::DecodeJob quickJob(std::function<void()> onRun = [] {}) {
    engine::DecodeJob job;
    job.Source = QRect(0, 0, 1, 1);
    job.Size = QSize(1, 1);
    job.Fetch = [onRun] {
        onRun();
        return QByteArray();
    };
    return job;
}

// A decode whose reading of its bytes holds its worker until `gate` opens (at most ten seconds).
struct Hold {
    std::shared_ptr<QSemaphore> Gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> Stage = std::make_shared<std::atomic<int>>(0); // 1 reading, 2 done
    engine::DecodeJob Job() const {
        return quickJob([gate = Gate, stage = Stage] {
            *stage = 1;
            if (gate->tryAcquire(1, 10000)) gate->release();
            *stage = 2;
        });
    }
};

// The decode of a photo-like JPEG of `picture` pixels, coded as `coding`, fitted to `size`.
engine::DecodeJob pictureJob(QSize picture, QSize size, Coding coding = {}, int orientation = 0) {
    QByteArray bytes = testjpeg::encoded(testjpeg::photoLike(picture.width(), picture.height()), coding);
    if (orientation) bytes = testpics::withOrientation(bytes, orientation);
    auto decoder = engine::PictureDecoder::Open(bytes, bytes.size());
    return decoder ? decoder->JobFor(size, false) : engine::DecodeJob();
}

} // namespace

Q_DECLARE_METATYPE(engine::DecodeJob)

class TestDecodeQueue : public QObject {
    Q_OBJECT
private slots:
    // One worker, held by a first decode while the others are queued, so that the order in which
    // their `done` calls come is the order in which they started.
    void startsByPriorityThenArrival_data() {
        QTest::addColumn<QList<int>>("priorities"); // of the decodes, in order of arrival
        QTest::addColumn<Moves>("moves");           // SetPriority while they wait
        QTest::addColumn<QList<int>>("order");      // the decodes, in the order they start
        QTest::newRow("lower first") << QList<int>{2, 0, 1} << Moves{} << QList<int>{1, 2, 0};
        QTest::newRow("ties in order of arrival")
            << QList<int>{1, 1, 0, 1} << Moves{} << QList<int>{2, 0, 1, 3};
        QTest::newRow("negative before zero") << QList<int>{0, -1} << Moves{} << QList<int>{1, 0};
        QTest::newRow("a waiting decode moved to the front")
            << QList<int>{1, 1, 1} << Moves{{2, 0}} << QList<int>{2, 0, 1};
        QTest::newRow("moved to a tie keeps its place of arrival")
            << QList<int>{1, 2, 0} << Moves{{2, 1}} << QList<int>{0, 2, 1};
    }
    void startsByPriorityThenArrival() {
        QFETCH(QList<int>, priorities);
        QFETCH(Moves, moves);
        QFETCH(QList<int>, order);
        Hold hold;
        engine::DecodeQueue queue(1);
        queue.Add(-100, hold.Job(), {}, {});
        QTRY_COMPARE(hold.Stage->load(), 1);
        QList<int> started, tickets;
        for (int i = 0; i < priorities.size(); ++i)
            tickets << queue.Add(priorities[i], quickJob(), {}, [&, i](const QImage&) { started << i; });
        for (const auto& [decode, priority] : moves)
            queue.SetPriority(tickets[decode], priority);
        QCOMPARE(queue.Waiting(), priorities.size());
        hold.Gate->release();
        QTRY_VERIFY(queue.Idle());
        QCOMPARE(started, order);
        QCOMPARE(queue.StartedCount(), priorities.size() + 1);
    }

    // `wanted` is asked on the queue's thread when the decode's turn comes, not when it is added:
    // what it says then decides, and a decode not wanted is dropped without running.
    void wantedIsAskedJustBeforeTheStart_data() {
        QTest::addColumn<bool>("wantedThen");
        QTest::newRow("still wanted: runs") << true;
        QTest::newRow("no longer wanted: dropped") << false;
    }
    void wantedIsAskedJustBeforeTheStart() {
        QFETCH(bool, wantedThen);
        Hold hold;
        engine::DecodeQueue queue(1);
        queue.Add(0, hold.Job(), {}, {});
        QTRY_COMPARE(hold.Stage->load(), 1);
        bool want = true, heard = false, askedHere = false;
        std::atomic<bool> ran = false;
        int asked = 0;
        const int ticket = queue.Add(
            0, quickJob([&] { ran = true; }),
            [&] {
                ++asked;
                askedHere = QThread::currentThread() == queue.thread();
                return want;
            },
            [&](const QImage&) { heard = true; });
        QCOMPARE(asked, 0); // the worker is busy: not its turn yet
        QVERIFY(queue.Pending(ticket));
        QVERIFY(!queue.Started(ticket));
        want = wantedThen;
        hold.Gate->release();
        QTRY_VERIFY(queue.Idle());
        QCOMPARE(asked, 1);
        QVERIFY(askedHere);
        QCOMPARE(ran.load(), wantedThen);
        QCOMPARE(heard, wantedThen);
        QVERIFY(!queue.Pending(ticket));
        QCOMPARE(queue.StartedCount(), wantedThen ? 2 : 1);
    }

    // Cancelled while it runs, a decode runs on but its `done` is never called; the worker then
    // goes on with the next one. Cancelled while it waits, it never starts.
    void cancelledDecodesAreNeverHeard() {
        Hold hold;
        engine::DecodeQueue queue(1);
        QList<QString> heard;
        const int running = queue.Add(0, hold.Job(), {}, [&](const QImage&) { heard << "running"; });
        std::atomic<bool> waitingRan = false;
        const int waiting = queue.Add(0, quickJob([&] { waitingRan = true; }), {},
                                      [&](const QImage&) { heard << "waiting"; });
        queue.Add(1, quickJob(), {}, [&](const QImage&) { heard << "next"; });
        QTRY_COMPARE(hold.Stage->load(), 1);
        QVERIFY(queue.Started(running));
        queue.Cancel(running);
        queue.Cancel(waiting);
        QVERIFY(!queue.Pending(running));
        QVERIFY(!queue.Pending(waiting));
        QCOMPARE(queue.Running(), 1); // it still holds its worker
        hold.Gate->release();
        QTRY_VERIFY(queue.Idle());
        QCOMPARE(heard, QList<QString>{"next"});
        QVERIFY(!waitingRan);
    }

    // At most `workers` decodes of a queue run at once.
    void runsAtMostItsWorkers() {
        Hold first, second, third;
        engine::DecodeQueue queue(2);
        for (const Hold* h : {&first, &second, &third})
            queue.Add(0, h->Job(), {}, {});
        QTRY_COMPARE(first.Stage->load() + second.Stage->load(), 2);
        QCOMPARE(queue.Running(), 2);
        QCOMPARE(queue.Waiting(), 1);
        QCOMPARE(third.Stage->load(), 0);
        first.Gate->release();
        second.Gate->release();
        third.Gate->release();
        QTRY_VERIFY(queue.Idle());
        QCOMPARE(third.Stage->load(), 2);
    }

    // A decode that may be split, started while both workers are idle, is decoded in two bands on
    // both and handed back once, as the whole decode makes it; otherwise it runs whole on one. A
    // wrapper set around it runs in its place, on one worker.
    void splitsOverTwoIdleWorkers_data() {
        QTest::addColumn<engine::DecodeJob>("job");
        QTest::addColumn<bool>("busy");    // the other worker is held by another decode
        QTest::addColumn<bool>("wrapped"); // a wrapper that runs the job is set around it
        QTest::addColumn<bool>("splits");
        const QSize picture(1200, 800), fitted(600, 400);
        QTest::newRow("baseline") << pictureJob(picture, fitted) << false << false << true;
        QTest::newRow("turned a quarter")
            << pictureJob(picture, fitted.transposed(), {}, 6) << false << false << true;
        QTest::newRow("grey, odd size")
            << pictureJob({1001, 667}, {333, 222}, {Kind::Grey}) << false << false << true;
        QTest::newRow("progressive: whole")
            << pictureJob(picture, fitted, {Kind::YCbCr, 2, 2, true}) << false << false << false;
        QTest::newRow("one worker busy: whole") << pictureJob(picture, fitted) << true << false << false;
        QTest::newRow("wrapped: whole") << pictureJob(picture, fitted) << false << true << false;
    }
    void splitsOverTwoIdleWorkers() {
        QFETCH(engine::DecodeJob, job);
        QFETCH(bool, busy);
        QFETCH(bool, wrapped);
        QFETCH(bool, splits);
        QVERIFY(!job.IsNull());
        job.Split = true;
        const QImage whole = job.Run();
        QVERIFY(!whole.isNull());
        Hold hold;
        engine::DecodeQueue queue(2);
        if (busy) {
            queue.Add(-1, hold.Job(), {}, {});
            QTRY_COMPARE(hold.Stage->load(), 1);
        }
        const int splitsBefore = engine::SplitDecode::Count();
        int heard = 0;
        QImage bitmap;
        std::atomic<int> wrapperRuns{0};
        engine::DecodeWrapper wrapper;
        if (wrapped)
            wrapper = [&](const engine::DecodeJob& own, engine::DecodeCancel* cancel) {
                ++wrapperRuns;
                return own.Run(*cancel);
            };
        const int ticket = queue.Add(
            0, job, {},
            [&](const QImage& b) {
                ++heard;
                bitmap = b;
            },
            wrapper);
        QVERIFY(queue.Started(ticket));
        QCOMPARE(queue.Running(), busy || splits ? 2 : 1);
        hold.Gate->release();
        QTRY_VERIFY(queue.Idle());
        QCOMPARE(heard, 1);
        QCOMPARE(engine::SplitDecode::Count() - splitsBefore, splits ? 1 : 0);
        QCOMPARE(wrapperRuns.load(), wrapped ? 1 : 0);
        QCOMPARE(bitmap.size(), whole.size());
        QCOMPARE(bitmap.format(), whole.format());
        QVERIFY(bitmap == whole);
    }

    // A decode cancelled while it decodes gives its workers back at once (it stops on its own within
    // a few milliseconds) and is never heard of; what waits for them starts from the event loop,
    // not inside Cancel, whose caller may be walking over what a `wanted` changes.
    void cancelledWhileDecodingGivesItsWorkersBack_data() {
        QTest::addColumn<bool>("split");
        QTest::newRow("whole") << false;
        QTest::newRow("split: both bands") << true;
    }
    void cancelledWhileDecodingGivesItsWorkersBack() {
        QFETCH(bool, split);
        engine::DecodeJob job = pictureJob({3000, 2000}, {1500, 1000});
        job.Split = split;
        engine::DecodeQueue queue(2);
        bool heard = false, nextHeard = false, nextAskedInCancel = false, cancelling = false;
        const int ticket = queue.Add(0, job, {}, [&](const QImage&) { heard = true; });
        QCOMPARE(queue.Running(), split ? 2 : 1);
        queue.Add(
            0, split ? pictureJob({300, 200}, {150, 100}) : job,
            [&] {
                nextAskedInCancel = cancelling;
                return true;
            },
            [&](const QImage& bitmap) { nextHeard = !bitmap.isNull(); });
        if (!split) queue.Add(0, job, {}, {}); // holds the second worker, so that the next one waits
        QCOMPARE(queue.Waiting(), 1);
        cancelling = true;
        queue.Cancel(ticket);
        cancelling = false;
        QVERIFY(!queue.Pending(ticket));
        QCOMPARE(queue.Running(), split ? 0 : 1);
        QCOMPARE(queue.Waiting(), 1);
        QTRY_VERIFY(nextHeard);
        QVERIFY(!nextAskedInCancel);
        QTRY_VERIFY(queue.Idle());
        QTest::qWait(20); // a result of the cancelled decode would arrive now
        QVERIFY(!heard);
    }

    void goesWithoutWaitingForItsDecodes() {
        Hold hold;
        bool heard = false;
        auto queue = std::make_unique<engine::DecodeQueue>(1);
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

QTEST_MAIN(TestDecodeQueue) // the jobs of real pictures ask for the screen's colour space
#include "tst_decodequeue.moc"
