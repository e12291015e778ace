// Files that change under the show: a picture, a folder, an INI file or a song that is deleted,
// cut or replaced after the viewer took it in. Each gives the usual error or an empty picture, the
// show goes on, and nothing that was taken in is lost.
#include "PictureHelpers.h"
#include "TestSupport.h"
#include "ThumbnailList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const auto& Colors = testpics::SixColours;
const std::string Invalid = "Could not load image. Invalid format.";

using testpics::makePictures;
using testpics::near;
using testpics::picturePath;

// The colour in the middle of a graphic drawn into a small bitmap; black when it draws nothing.
QColor middleOf(toolkit::TGraphic* g) {
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (g) {
        QPainter p(&image);
        g->Draw(p, image.rect());
    }
    return image.pixelColor(8, 6);
}

// A window on the preparation screen over `n` pictures in <program folder>/pics, all loaded.
struct Loaded {
    ShownWindow w{nullptr};
    QString Folder = QString::fromStdString(w.FolderPath()) + "pics";
    explicit Loaded(int n) {
        makePictures(Folder, n);
        writeFile(QString::fromStdString(w.FolderPath()) + "Sorvel.ini",
                  "[Browsing]\nAlwaysList=1\nStartingSpeed=0\n");
        w.Show({Folder.toStdString()});
        QTRY_COMPARE(w->List->Count(), n);
        QTRY_VERIFY(w->Queue->IsEmpty());
    }
};

std::vector<std::string> captions(TMF* w) {
    std::vector<std::string> out;
    for (int i = 0; i < w->List->Count(); ++i)
        out.push_back(w->List->Thumbnails()->Items(i)->Caption());
    return out;
}

} // namespace

class TestChangedFiles : public QObject {
    Q_OBJECT
private slots:
    // Between loading as a thumbnail and being shown, the second of three pictures changes.
    void pictureChangesBeforeItIsShown_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QColor>("replacement"); // what the file shows now, if a picture
        QTest::newRow("deleted") << "delete" << QColor();
        QTest::newRow("cut to nothing") << "empty" << QColor();
        QTest::newRow("cut in half") << "half" << QColor();
        QTest::newRow("replaced by text") << "text" << QColor();
        QTest::newRow("replaced by another picture") << "yellow" << QColor(Qt::yellow);
        QTest::newRow("replaced by a folder") << "folder" << QColor();
    }
    void pictureChangesBeforeItIsShown() {
        QFETCH(QString, change);
        QFETCH(QColor, replacement);
        ErrorRecorder box;
        Loaded l(3);
        TMF* w = l.w.operator->();
        const std::vector<std::string> before = captions(w);
        w->StartBrowsing();
        QCOMPARE(w->List->ItemIndex(), 0);
        QVERIFY(near(middleOf(w->Image->Picture.Graphic()), Qt::red));

        const QString file = picturePath(l.Folder, 1);
        const QByteArray bytes = testpics::jpeg(testpics::solid(80, 60, Qt::green));
        if (change == "delete") QVERIFY(QFile::remove(file));
        if (change == "empty") writeFile(file, {});
        if (change == "half") writeFile(file, bytes.left(bytes.size() / 2));
        if (change == "text") writeFile(file, "not a picture any more\n");
        if (change == "yellow") writeFile(file, testpics::jpeg(testpics::solid(80, 60, Qt::yellow)));
        if (change == "folder") QVERIFY(QFile::remove(file) && QDir().mkdir(file));

        // The changed picture: the picture as loaded, what the file holds now, or the usual error.
        toolkit::dispatch([&] { w->DoTimer(); });
        QCOMPARE(w->List->ItemIndex(), 1);
        if (box.Messages.empty()) {
            const QColor shown = middleOf(w->Image->Picture.Graphic());
            QVERIFY2(near(shown, Qt::green) || (replacement.isValid() && near(shown, replacement)),
                     qPrintable(shown.name()));
        } else {
            QCOMPARE(box.Messages, std::vector<std::string>{Invalid});
        }

        // The show goes on to the next picture, and every thumbnail keeps its place and name.
        const size_t errors = box.Messages.size();
        toolkit::dispatch([&] { w->DoTimer(); });
        QCOMPARE(w->List->ItemIndex(), 2);
        QVERIFY(near(middleOf(w->Image->Picture.Graphic()), Qt::blue));
        QCOMPARE(box.Messages.size(), errors);
        QCOMPARE(captions(w), before);
    }

    // The folder goes while its pictures are still queued: those not yet loaded become empty
    // thumbnails without a message, and the show steps over them with the usual error.
    void folderRemovedWhileLoading() {
        ErrorRecorder box;
        ShownWindow w{nullptr};
        const QString folder = QString::fromStdString(w.FolderPath()) + "pics";
        const int n = 12;
        makePictures(folder, n);
        writeFile(QString::fromStdString(w.FolderPath()) + "Sorvel.ini",
                  "[Browsing]\nAlwaysList=1\nStartingSpeed=0\n");
        w.Show({folder.toStdString()});
        QTRY_VERIFY(w->List->Count() >= 2);
        // One more may be on its way from a worker, read before the folder went or not.
        const int loaded = w->List->Count();
        QVERIFY(loaded + 1 < n);
        QVERIFY(QDir(folder).removeRecursively());

        QTRY_VERIFY(w->Queue->IsEmpty());
        QTRY_COMPARE(w->List->Count(), n);
        QVERIFY(box.Messages.empty());
        const int read = w->List->Thumbnails()->Items(loaded)->Picture()->Empty() ? loaded : loaded + 1;
        for (int i = 0; i < n; ++i) {
            const TThumbnail* t = w->List->Thumbnails()->Items(i);
            QCOMPARE(t->Caption(), QString("p%1").arg(i, 2, 10, QChar('0')).toStdString());
            QCOMPARE(t->Picture()->Empty(), i >= read);
        }

        w->StartBrowsing();
        for (int i = 1; i < n; ++i)
            toolkit::dispatch([&] { w->DoTimer(); });
        QCOMPARE(w->List->ItemIndex(), n - 1);
        QCOMPARE(box.Messages, std::vector<std::string>(size_t(n - read), Invalid));
        // A step past the end still says so.
        toolkit::dispatch([&] { w->DoTimer(); });
        QCOMPARE(w->InfoB0->Caption(), std::string("browsing finished"));
    }

    // "Sorvel.ini" beside the program is a folder: it is no INI file but a folder of pictures, as
    // any folder given as a source; start-up goes on with the command line.
    void iniFileBesideTheProgramIsAFolder() {
        ErrorRecorder box;
        ShownWindow w{nullptr};
        const QString ini = QString::fromStdString(w.FolderPath()) + "Sorvel.ini";
        makePictures(ini, 1);
        makePictures(QString::fromStdString(w.FolderPath()) + "more", 2);
        w.Show({"more"});
        QVERIFY(box.Messages.empty());
        QCOMPARE(w->SourceList->Count(), 2);
        QCOMPARE(w->SourceList->Items()[0], "Sorvel.ini (" + w.FolderPath() + ")");
        QTRY_COMPARE(w->List->Count(), 3);
        QCOMPARE(w->Settings.StartingSpeed, 3); // built in: nothing was read
    }

    // An INI file that turned into a folder between being classified and being read reads as a
    // file without entries: nothing changes but the preparation screen's texts are shown again.
    void iniFileReadAsAFolder() {
        ErrorRecorder box;
        ShownWindow w;
        const std::string dir = w.FolderPath() + "settings.ini";
        QVERIFY(QDir().mkdir(QString::fromStdString(dir)));
        const TSettings before = w->Settings;
        w->InfoB0->SetCaption("");
        toolkit::dispatch([&] { w->ReadIniFile(dir); });
        QVERIFY(box.Messages.empty());
        QCOMPARE(w->Settings.Start, before.Start);
        QCOMPARE(w->Settings.StartingSpeed, before.StartingSpeed);
        QCOMPARE(w->InfoB0->Caption(), std::string("browsing preparation"));
        QCOMPARE(w->SourceList->Count(), 0);
        QVERIFY(w->BiStringList.empty());
    }

    // A song deleted while it plays: our library has it open and plays it to its end; when the ring
    // comes back to it by itself, it cannot be opened and the song after it follows, with no box for
    // a song nobody asked for. The user's own next-song command to it reports it.
    void songDeletedWhileItPlays() {
        ErrorRecorder box;
        ShownWindow w{nullptr};
        const std::string folder = w.FolderPath();
        QVERIFY(QFile::copy(SORVEL_BUILD_DIR "/mpegdll.dll", QString::fromStdString(folder + "mpegdll.dll")));
        QVERIFY(QFile::copy(SORVEL_FIXTURES "/tone-500ms.mp3", QString::fromStdString(folder + "one.mp3")));
        QVERIFY(QFile::copy(SORVEL_FIXTURES "/tone-500ms.mp3", QString::fromStdString(folder + "two.mp3")));
        makePictures(QString::fromStdString(folder + "pics"), 2);
        writeFile(QString::fromStdString(folder + "Sorvel.ini"), "[Browsing]\nAlwaysList=1\n");
        w.W = std::make_unique<TMF>(std::vector<std::string>{"one.mp3", "two.mp3", "pics"}, folder);
        w->Player->SetOutputDevice(1); // a WAV file in place of the sound card
        w->Player->SetOutFilename(folder + "out.wav");
        w->show();
        QCOMPARE(w->Player->StreamName(), folder + "one.mp3");
        QVERIFY(QFile::remove(QString::fromStdString(folder + "one.mp3")));
        w->Player->SetOutFilename(folder + "after.wav"); // the songs after it keep out of its file

        // It plays to its end; the ring then comes back to it (the first song taken in is also the
        // ring's next), passes over it and plays the other song.
        QTRY_COMPARE_WITH_TIMEOUT(w->Player->StreamName(), folder + "two.mp3", 20000);
        QVERIFY(box.Messages.empty());
        QVERIFY(w->PlayTimer->Enabled());
        // Its whole half second went out: 44100 Hz, mono, 16 bits.
        QVERIFY(QFileInfo(QString::fromStdString(folder + "out.wav")).size() >= 44 + 2 * 44100 * 45 / 100);

        // Nothing is lost: the pictures loaded; the user's next song is the one that is gone.
        QTRY_COMPARE(w->List->Count(), 2);
        toolkit::dispatch([&] { w->MNnextsongClick(); });
        QCOMPARE(box.Messages, std::vector<std::string>{"Incorrect mode."});
        QCOMPARE(w->Player->StreamName(), folder + "one.mp3");
        w->Player->Close(); // the library would go on playing into a folder that is about to go
    }
};

QTEST_MAIN(TestChangedFiles)
#include "tst_changedfiles.moc"
