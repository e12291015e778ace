// What is read of a picture file, and where: never more than a picture can use, and never on the
// window's thread, which must go on painting and taking keys while a disk or a share stalls.
#include "HeldMount.h"
#include "PictureHelpers.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>

using testpics::near;

namespace {

struct BudgetBack {
    const int64_t Old = engine::TByteStore::Instance().Budget();
    ~BudgetBack() { engine::TByteStore::Instance().SetBudget(Old); }
};

long maxResidentKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Releases the mount's reads after a while, if nothing else has: a test whose window's thread is
// stuck in a held read then fails instead of hanging.
class Watchdog {
public:
    explicit Watchdog(const HeldMount& mount) {
        FThread = std::thread([this, &mount] {
            std::unique_lock lock(FMutex);
            if (!FDone.wait_for(lock, std::chrono::seconds(15), [this] { return FStop; })) {
                FFired = true;
                mount.ReleaseFromAnyThread();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FDone.notify_all();
        FThread.join();
    }
    // Whether the window's thread waited for a read that only the watchdog let go.
    bool Fired() const { return FFired; }

private:
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FStop = false;
    std::atomic<bool> FFired{false};
    std::thread FThread;
};

} // namespace

class TestFileReads : public QObject {
    Q_OBJECT
private slots:
    // A file larger than a picture could ever be is refused from its size, unread; of a JPEG with
    // something after it (a phone's video, junk), only what its pixels could take is read, and it
    // shows as it should, also read again once let go.
    void readNoMoreThanAPictureCanUse_data() {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<qint64>("mostRead");
        QTest::newRow("the picture alone") << qint64(0) << true << qint64(1 << 20);
        QTest::newRow("20 MB after it") << qint64(20) << true << qint64(12 << 20);
        QTest::newRow("200 MB after it") << qint64(200) << true << qint64(12 << 20);
        QTest::newRow("2 GB in all") << qint64(2048) << false << qint64(0);
    }
    void readNoMoreThanAPictureCanUse() {
        QFETCH(qint64, fileSize);
        QFETCH(bool, shown);
        QFETCH(qint64, mostRead);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.jpg");
        writeFile(path, testpics::jpeg(testpics::solid(600, 400, Qt::red)));
        if (fileSize) QVERIFY(QFile::resize(path, fileSize << 20)); // sparse: costs no disk
        const long before = maxResidentKB();

        TIPicture picture;
        picture.LoadFromFile(path.toStdString());
        QCOMPARE(!picture.Empty(), shown);
        QVERIFY(maxResidentKB() - before < 64 * 1024);
        if (!shown) return;
        QVERIFY(picture.Bytes()->Size() <= mostRead);
        auto middle = [&] {
            QImage image(60, 40, QImage::Format_RGB32);
            image.fill(Qt::black);
            QPainter p(&image);
            picture.Draw(p, image.rect());
            return image.pixelColor(30, 20);
        };
        QVERIFY(near(middle(), Qt::red));

        // Let go and read again: the same part of the file, which is still the one loaded.
        const BudgetBack restore;
        engine::TByteStore::Instance().SetBudget(0);
        QVERIFY(!picture.Bytes()->Held());
        TIPicture fresh; // a copy keeps no bitmap: its draw decodes
        fresh.Assign(&picture);
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        fresh.Draw(p, image.rect());
        QVERIFY(near(image.pixelColor(30, 20), Qt::red));
        QVERIFY(!fresh.Bytes()->Lost());
    }

    // With the reads of the pictures' disk held, the window's thread reads nothing: the pictures
    // are loaded into the strip on workers, and a step to a picture whose bytes were let go waits
    // for them on a worker, the picture and strips before it staying, until the reads come back.
    void windowsThreadNeverWaitsForTheDisk() {
        QTemporaryDir source;
        testpics::makePictures(source.path(), 4, {320, 240});
        ShownWindow w(nullptr);
        writeFile(QString::fromStdString(w.FolderPath()) + "Sorvel.ini",
                  "[Browsing]\nAlwaysList=1\nStartingSpeed=0\nPictureMemory=0\n");
        const BudgetBack restore; // the INI file sets it for the process
        HeldMount mount(source.path());
        QVERIFY2(mount.Up(), mount.Error());

        QVERIFY(mount.Hold());
        {
            Watchdog watchdog(mount);
            w.Show({mount.Path().toStdString()});
            QVERIFY(mount.WaitForBlockedRead()); // the load timer runs meanwhile
            QCOMPARE(w->List->Count(), 0);
            QVERIFY(!watchdog.Fired());
        }
        QVERIFY(mount.Release());
        QTRY_COMPARE(w->List->Count(), 4);

        w->StartBrowsing();
        QVERIFY(settled(w.W.get()));
        QCOMPARE(w->Cache->Current(), 0);
        QTRY_VERIFY(!w->List->Thumbnails()->Items(3)->Picture()->Bytes()->Held());
        QVERIFY(mount.Hold());
        {
            Watchdog watchdog(mount);
            w->List->SetItemIndex(3); // as a click on its cell does
            w->ListClick();
            QVERIFY(mount.WaitForBlockedRead());
            QCOMPARE(w->Cache->Current(), 0);
            QVERIFY(!watchdog.Fired());
        }
        QVERIFY(mount.Release());
        QTRY_COMPARE(w->Cache->Current(), 3);
        QVERIFY(settled(w.W.get()));
        const QImage shown = w->Image->grab().toImage();
        QVERIFY(near(shown.pixelColor(shown.rect().center()), testpics::SixColours[3]));
    }
};

QTEST_MAIN(TestFileReads)
#include "tst_filereads.moc"
