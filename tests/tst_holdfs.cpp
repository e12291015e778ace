// HeldMount and holdfs, which the tests of a stalled disk stand on: a held read waits and then
// completes with the file's bytes, what a folder scan asks answers meanwhile, and the mount goes
// away with its object even while a read waits.
#include "HeldMount.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// Reads a file whole on a thread of its own, as a decode worker does.
class Reader {
public:
    explicit Reader(const QString& path) : FThread([this, p = QFile::encodeName(path)] { Run(p); }) {}

    bool Done() const { return FDone; }
    // The bytes read, once the read has ended; an empty array if it failed.
    QByteArray Finish() {
        FThread.join();
        return FError ? QByteArray() : FBytes;
    }

private:
    void Run(const QByteArray& path) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        FError = fd < 0;
        while (!FError) {
            char chunk[65536];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n == 0) break;
            if (n > 0)
                FBytes.append(chunk, n);
            else
                FError = errno != EINTR;
        }
        if (fd >= 0) ::close(fd);
        FDone = true;
    }

    QByteArray FBytes;
    bool FError = false;
    std::atomic<bool> FDone{false};
    std::jthread FThread; // last: it starts with the members above in place
};

const QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

class TestHoldfs : public QObject {
    Q_OBJECT

    QTemporaryDir source;
    QByteArray bytes; // a.jpg's: more than one read request's worth

private slots:
    void initTestCase() {
        QVERIFY(source.isValid());
        bytes.resize(300000);
        QRandomGenerator random(29);
        for (char& b : bytes)
            b = char(random.bounded(256));
        QFile file(source.filePath("a.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QVERIFY(QDir(source.path()).mkdir("sub"));
        QFile other(source.filePath("sub/b.jpg"));
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("b") == 1);
        QVERIFY(QFile::link("a.jpg", source.filePath("link")));
    }

    // Held, a read waits however long it takes, while stat, listings and links answer; released,
    // it completes with the file's bytes.
    void heldReadWaitsForRelease() {
        std::optional<Reader> reader; // before the mount, whose end releases a read still held
        HeldMount mount(source.path());
        QVERIFY2(mount.Up(), mount.Error());
        const QString file = mount.Path() + "/a.jpg";
        reader.emplace(file);
        QCOMPARE(reader->Finish(), bytes);
        QVERIFY(mount.Reads() > 0);

        QVERIFY(mount.Hold());
        reader.emplace(file);
        QVERIFY(mount.WaitForBlockedRead());
        QCOMPARE(QFileInfo(file).size(), qint64(bytes.size()));
        QCOMPARE(Entries(mount.Path()), QStringList({"a.jpg", "link", "sub"}));
        QCOMPARE(Entries(mount.Path() + "/sub"), QStringList({"b.jpg"}));
        char target[16] = {};
        ::readlink(QFile::encodeName(mount.Path() + "/link").constData(), target, sizeof target - 1);
        QCOMPARE(QByteArray(target), QByteArray("a.jpg"));
        QVERIFY(!reader->Done());
        QCOMPARE(mount.WaitingReads(), 1);

        QVERIFY(mount.Release());
        QCOMPARE(reader->Finish(), bytes);
        QCOMPARE(mount.WaitingReads(), 0);
    }

    // With opens held too, the open itself waits: no read has come yet.
    void heldOpenWaitsForRelease() {
        std::optional<Reader> reader;
        HeldMount mount(source.path(), HeldMount::Also::Opens);
        QVERIFY2(mount.Up(), mount.Error());
        QVERIFY(mount.Hold());
        reader.emplace(mount.Path() + "/a.jpg");
        QVERIFY(mount.WaitForBlockedRead());
        QCOMPARE(mount.Reads(), 0L);
        QCOMPARE(QFileInfo(mount.Path() + "/a.jpg").size(), qint64(bytes.size()));
        QVERIFY(!reader->Done());

        QVERIFY(mount.Release());
        QCOMPARE(reader->Finish(), bytes);
    }

    // With listings held too, a folder scan waits for the release and then sees every entry. (A
    // stat in that folder waits behind the listing: the kernel takes one request of a folder at a time.)
    void heldListingWaitsForRelease() {
        std::atomic<bool> listed{false};
        QStringList entries;
        std::optional<std::jthread> lister; // before the mount, whose end releases a listing still held
        HeldMount mount(source.path(), HeldMount::Also::Listings);
        QVERIFY2(mount.Up(), mount.Error());
        QVERIFY(mount.Hold());
        lister.emplace([&] {
            entries = Entries(mount.Path());
            listed = true;
        });
        QVERIFY(mount.WaitForBlockedRead());
        QVERIFY(!listed);

        QVERIFY(mount.Release());
        lister.reset();
        QCOMPARE(entries, Entries(source.path()));
    }

    // The end of the object unmounts while a read is held: the read ends (with the bytes or with
    // the mount's end) and nothing is left mounted.
    void endsWhileReadHeld() {
        std::optional<Reader> reader;
        QString point;
        {
            HeldMount mount(source.path());
            QVERIFY2(mount.Up(), mount.Error());
            point = mount.Path();
            QVERIFY(HeldMount::IsMounted(point));
            QVERIFY(mount.Hold());
            reader.emplace(point + "/a.jpg");
            QVERIFY(mount.WaitForBlockedRead());
        }
        QVERIFY(!HeldMount::IsMounted(point));
        reader->Finish();
        QVERIFY(!QFileInfo::exists(point));
        // The source is untouched by the mount's end and its folder's removal.
        QCOMPARE(Entries(source.path()), QStringList({"a.jpg", "link", "sub"}));
    }
};

QTEST_GUILESS_MAIN(TestHoldfs)
#include "tst_holdfs.moc"
