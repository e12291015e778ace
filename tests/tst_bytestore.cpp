// The picture bytes behind one memory budget: which bytes are let go and which are kept, what a
// picture whose file changed after its bytes were let go does, and a decode ahead on another
// thread racing the window thread that lets bytes go.
#include "Picture.h"
#include "PictureHelpers.h"
#include "TestSupport.h"
#include "ThumbnailList.h"
#include "engine/ByteStore.h"
#include "engine/PictureDecoder.h"
#include "toolkit/HandOff.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>

using namespace testpics;

namespace {

const QColor Colors[] = {Qt::red,  Qt::green,   Qt::blue,  Qt::yellow,
                         Qt::cyan, Qt::magenta, Qt::white, Qt::gray};
constexpr int FileSize = 8192;
toolkit::HandOff poolStarts; // the test's own pool, as the decode queue's (tools/tsan.sh)

// A solid JPEG padded with a comment segment to exactly FileSize bytes, so that a budget can be
// counted in pictures.
QByteArray paddedJpeg(QColor c) {
    const QByteArray bytes = jpeg(solid(64, 48, c));
    const int pad = FileSize - int(bytes.size()) - 4;
    QByteArray com("\xFF\xFE", 2);
    com += char((pad + 2) >> 8);
    com += char((pad + 2) & 0xFF);
    return bytes.left(2) + com + QByteArray(pad, ' ') + bytes.mid(2);
}

QImage drawn(TIPicture& p) {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    p.Draw(painter, image.rect());
    return image;
}

// Sets the store's budget for one test and puts the old one back.
struct Budget {
    int64_t Old = engine::TByteStore::Instance().Budget();
    explicit Budget(int64_t bytes) { engine::TByteStore::Instance().SetBudget(bytes); }
    ~Budget() { engine::TByteStore::Instance().SetBudget(Old); }
};

QString set(const std::vector<int>& v) {
    QStringList s;
    for (int i : v)
        s << QString::number(i);
    return s.join(',');
}

} // namespace

class TestByteStore : public QObject {
    Q_OBJECT
private slots:
    // Six pictures loaded in order into a budget of some pictures; some are pinned (shown,
    // decoded ahead) right after their load and then drawn, some used again in between.
    void budget_data() {
        QTest::addColumn<int>("budget"); // in pictures
        QTest::addColumn<QString>("pinned");
        QTest::addColumn<QString>("usedAfter"); // "i:j": picture i drawn once j is loaded
        QTest::addColumn<QString>("held");
        QTest::newRow("all fit") << 6 << ""
                                 << ""
                                 << "0,1,2,3,4,5";
        QTest::newRow("the least recently loaded go") << 3 << ""
                                                      << ""
                                                      << "3,4,5";
        QTest::newRow("a use counts as recent") << 3 << ""
                                                << "0:3"
                                                << "0,4,5";
        QTest::newRow("shown and decoded ahead are kept") << 2 << "0,1"
                                                          << ""
                                                          << "0,1";
        QTest::newRow("pins past the budget hold nothing else") << 1 << "2,3"
                                                                << ""
                                                                << "2,3";
        QTest::newRow("budget 0: only the pinned") << 0 << "2"
                                                   << ""
                                                   << "2";
    }
    void budget() {
        QFETCH(int, budget);
        QFETCH(QString, pinned);
        QFETCH(QString, usedAfter);
        QFETCH(QString, held);
        QTemporaryDir dir;
        Budget b(int64_t(budget) * FileSize);
        TIPicture pictures[6];
        std::vector<engine::TBytePin> pins;
        QImage before[6];
        for (int i = 0; i < 6; ++i) {
            const QString path = dir.filePath(QString("p%1.jpg").arg(i));
            writeFile(path, paddedJpeg(Colors[i]));
            pictures[i].LoadFromFile(path.toStdString());
            QVERIFY(!pictures[i].Empty());
            if (pinned.split(',').contains(QString::number(i))) pins.push_back(pictures[i].PinBytes());
            before[i] = drawn(pictures[i]);
            for (const QString& use : usedAfter.split(',', Qt::SkipEmptyParts))
                if (use.section(':', 1).toInt() == i) pictures[use.section(':', 0, 0).toInt()].Data();
        }
        std::vector<int> heldNow;
        for (int i = 0; i < 6; ++i)
            if (pictures[i].Bytes()->Held()) heldNow.push_back(i);
        QCOMPARE(set(heldNow), held);

        // Every picture draws as it did, the let-go ones from their bytes read again; a fresh
        // copy (as the window makes of the shown one) too.
        for (int i = 0; i < 6; ++i) {
            TIPicture fresh;
            std::istringstream in(paddedJpeg(Colors[i]).toStdString());
            fresh.LoadFromStream(&in);
            QCOMPARE(drawn(fresh), before[i]);
            TIPicture copy;
            copy.Assign(&pictures[i]);
            QCOMPARE(drawn(copy), before[i]);
            QCOMPARE(pictures[i].Data(), paddedJpeg(Colors[i]));
        }
        QVERIFY(engine::TByteStore::Instance().HeldBytes() <=
                std::max<int64_t>(budget, int64_t(pins.size())) * FileSize);
    }

    // A picture's file changes after it was loaded. Its bytes let go, the picture behaves as a
    // file that cannot be read: the error box when it is shown, an empty cell, and the show goes
    // on. Its bytes still held, it is shown as loaded.
    void changedFile_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("letGo");
        for (const char* change : {"replaced", "rewritten", "touched", "truncated", "removed"}) {
            QTest::addRow("%s, let go", change) << change << true;
            QTest::addRow("%s, held", change) << change << false;
        }
    }
    void changedFile() {
        QFETCH(QString, change);
        QFETCH(bool, letGo);
        ShownWindow w(nullptr);
        const QString folder = QString::fromStdString(w.FolderPath()) + "pics";
        QDir().mkpath(folder);
        for (int i = 0; i < 3; ++i)
            writeFile(folder + QString("/p%1.jpg").arg(i), paddedJpeg(Colors[i]));
        writeFile(QString::fromStdString(w.FolderPath()) + "Sorvel.ini",
                  "[Browsing]\nAlwaysList=1\nStartingSpeed=0\nPictureMemory=" +
                      QByteArray(letGo ? "0" : "64"));
        Budget restore(engine::TByteStore::Instance().Budget());
        ErrorRecorder box;
        w.Show({folder.toStdString()});
        QTRY_COMPARE(w->List->Count(), 3);
        TIPicture* second = w->List->Thumbnails()->Items(1)->Picture();
        QCOMPARE(second->Bytes()->Held(), !letGo);

        const QString path = folder + "/p1.jpg";
        if (change == "replaced") {
            writeFile(path + ".new", paddedJpeg(Qt::black));
            QVERIFY(std::rename(QFile::encodeName(path + ".new").constData(),
                                QFile::encodeName(path).constData()) == 0);
        } else if (change == "rewritten") { // same size, same file, new bytes
            writeFile(path, paddedJpeg(Qt::black));
        } else if (change == "touched") { // the same bytes, only the time changed
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(
                f.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
        } else if (change == "truncated") {
            QVERIFY(QFile::resize(path, 100));
        } else {
            QVERIFY(QFile::remove(path));
        }

        w->SLstart->Click();
        QCOMPARE(w->List->ItemIndex(), 0);
        const toolkit::TGraphic* first = w->Image->Picture.Graphic();
        toolkit::dispatch([&] { w->DoTimer(); });
        QCOMPARE(w->List->ItemIndex(), 1);
        w->OdkClick(); // the strip, its cells drawn and decoded
        w->List->grab();
        QTRY_VERIFY(w->List->Decodes()->Idle());
        const QImage strip = w->List->grab().toImage();
        const QRect cell = w->List->ItemRect(1).adjusted(4, 4, -4, -20);
        if (letGo) {
            QCOMPARE(box.Messages, std::vector<std::string>{"Could not load image. Invalid format."});
            QCOMPARE(w->Image->Picture.Graphic(), first);
            QVERIFY(second->Empty());
            QVERIFY(!near(strip.pixel(cell.center()), Colors[1]));
        } else {
            QVERIFY(box.Messages.empty());
            QVERIFY(w->Image->Picture.Graphic() != first);
            const QImage shown = w->Image->grab().toImage();
            QVERIFY(near(shown.pixel(shown.rect().center()), Colors[1]));
            QVERIFY(near(strip.pixel(cell.center()), Colors[1]));
        }
        toolkit::dispatch([&] { w->DoTimer(); }); // the show goes on
        QCOMPARE(w->List->ItemIndex(), 2);
        QTRY_COMPARE(w->Cache->Current(), 2); // once its bytes, let go, are read again
        QCOMPARE(box.Messages.size(), size_t(letGo ? 1 : 0));
        QTRY_VERIFY(w->Cache->FittedCached());
        const QImage shown = w->Image->grab().toImage();
        QVERIFY(near(shown.pixel(shown.rect().center()), Colors[2]));
    }

    // Decodes ahead run on workers with the bytes they were given, while the window thread lets
    // those bytes go and loads others; workers also fetch bytes themselves meanwhile. Every
    // bitmap comes out right. Run under a sanitizer, this shows no use of freed memory and no
    // data race.
    void workerRacesLettingGo() {
        QTemporaryDir dir;
        Budget b(2 * FileSize);
        const int n = 8;
        TIPicture pictures[n];
        for (int i = 0; i < n; ++i) {
            const QString path = dir.filePath(QString("p%1.jpg").arg(i));
            writeFile(path, paddedJpeg(Colors[i]));
            pictures[i].LoadFromFile(path.toStdString());
        }
        std::atomic<int> wrong{0}, done{0};
        std::atomic<bool> stop{false};
        // Workers fetching by themselves, as a thumbnail decoder on a worker may.
        std::vector<std::thread> fetchers;
        for (int t = 0; t < 2; ++t)
            fetchers.emplace_back([&, bytes = std::vector<std::shared_ptr<engine::TPictureBytes>>(
                                          {pictures[t].Bytes(), pictures[t + 4].Bytes()})] {
                for (int k = 0; !stop; ++k) {
                    const QByteArray data = bytes[size_t(k % 2)]->Fetch();
                    if (data.size() != FileSize) ++wrong;
                }
            });
        // Never destroyed and waited for by its count, not by waitForDone (which deletes its
        // threads): a Qt thread still ending as the program exits holds the last reference to
        // its thread data, which the leak check cannot tell from a leak (as workers() says).
        static QThreadPool& pool = []() -> QThreadPool& {
            auto* p = new QThreadPool;
            p->setMaxThreadCount(2);
            p->setExpiryTimeout(-1);
            return *p;
        }();
        for (int round = 0; round < 200; ++round) {
            const int i = round % n;
            const engine::DecodeJob job = pictures[i].Decoder()->JobFor(QSize(32, 24));
            QVERIFY(!job.IsNull());
            const QColor expected = Colors[i];
            std::function<void()> decode = [&, job, expected]() mutable {
                poolStarts.Acquire();
                {
                    const engine::DecodeJob own = std::move(job); // gone before it counts as done
                    const QImage bitmap = own.Run();
                    if (bitmap.isNull() || !near(bitmap.pixel(16, 12), expected)) ++wrong;
                }
                ++done;
            };
            poolStarts.Release();
            pool.start(std::move(decode));
            // The window thread lets the bytes go at once and loads more.
            engine::TByteStore::Instance().SetBudget(0);
            engine::TByteStore::Instance().SetBudget(2 * FileSize);
            pictures[(i + 3) % n].Data();
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.load(), 200, 60000);
        stop = true;
        for (std::thread& t : fetchers)
            t.join();
        QCOMPARE(wrong.load(), 0);
        QVERIFY(engine::TByteStore::Instance().LetGoCount() > 0);
    }
};

QTEST_MAIN(TestByteStore)
#include "tst_bytestore.moc"
