// The strip's cells and the desktop's shared thumbnail cache: the names of thumbnails, what a cell
// decoded from its picture writes (size class, text chunks, permissions, written whole), when a
// thumbnail is fresh enough to draw the cell from, the camera's thumbnail after the cache, the
// failures, the switch, and caches that cannot be written. Cells are drawn by a real strip.
#include "ColourFixtures.h"
#include "PictureHelpers.h"
#include "SharedThumbnails.h"
#include "ThumbnailList.h"
#include "Tunables.h"
#include "engine/ThumbnailCache.h"

#include <QColorTransform>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QColor PictureColour(220, 30, 30);
const QColor CachedColour(20, 40, 230);

struct Cache {
    QTemporaryDir Home; // $XDG_CACHE_HOME
    QTemporaryDir Pictures;
    Cache() {
        qputenv("XDG_CACHE_HOME", Home.path().toLocal8Bit());
        UseSharedThumbnails(true);
    }
    ~Cache() { UseSharedThumbnails(false); }
    QString Root() const { return Home.path() + "/thumbnails"; }
    QString Write(const QString& name, const QByteArray& bytes) const {
        const QString path = Pictures.path() + '/' + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return path;
    }
    // Where the file's thumbnail of that class lies.
    QString Thumbnail(const QString& file, const char* folder = "normal") const {
        return Root() + '/' + folder + '/' +
               QString::fromLatin1(engine::thumbnailName(QFile::encodeName(file).toStdString()));
    }
};

QString seconds(const QString& file) {
    return QString::number(QFileInfo(file).lastModified().toSecsSinceEpoch());
}

// A thumbnail of one colour as another program would leave it.
void putThumbnail(const QString& at, QSize size, const QMap<QString, QString>& text) {
    const QString folder = QFileInfo(at).path();
    QDir().mkpath(folder);
    // The owner's alone, as the standard asks, whatever the umask.
    for (const QString& f : {folder, QFileInfo(folder).path()})
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(CachedColour);
    for (auto i = text.begin(); i != text.end(); ++i)
        image.setText(i.key(), i.value());
    QVERIFY(image.save(at, "png"));
}

QMap<QString, QString> freshText(const QString& file) {
    return {{"Thumb::URI", QString::fromLatin1(engine::thumbnailUri(QFile::encodeName(file).toStdString()))},
            {"Thumb::MTime", seconds(file)},
            {"Thumb::Size", QString::number(QFileInfo(file).size())}};
}

// The strip's first cell, with the file's picture, as drawn once the workers are done with it.
QImage drawCell(const QString& file, QSize cell = {120, 84}) {
    engine::DecodeQueue decodes(DecodeWorkers);
    TThumbnailList list(nullptr, &decodes);
    list.SetShowCaption(false);
    TThumbnail* t = list.Thumbnails()->Add();
    t->SetFilename(QFile::encodeName(file).toStdString());
    t->SetSource(tsFile);
    QImage image(cell, QImage::Format_RGB32);
    for (int pass = 0; pass < 2; ++pass) {
        image.fill(Qt::black);
        QPainter p(&image);
        list.DrawItem(p, 0, QRect(QPoint(0, 0), cell), 0);
        p.end();
        if (!QTest::qWaitFor([&] { return list.Decodes()->Idle(); }, 10000)) return {};
    }
    return image;
}

QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

ino_t inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

int mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The files of a folder and its subfolders, by their path below it.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    const QDir root(folder);
    for (const QFileInfo& f :
         root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (f.isDir())
            for (const QString& below : filesBelow(f.filePath()))
                files << f.fileName() + '/' + below;
        else
            files << f.fileName();
    }
    return files;
}

} // namespace

class TestThumbnailCache : public QObject {
    Q_OBJECT
private slots:
    // The URI percent-encodes the path's bytes outside RFC 2396's path characters; the name is
    // its MD5. Expected values from Python's urllib and hashlib, and the standard's own example.
    void names_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<QByteArray>("md5");
        QTest::newRow("the standard's example")
            << QByteArray("/home/jens/photos/me.png") << QByteArray("file:///home/jens/photos/me.png")
            << QByteArray("c6ee772d9e49320e97ec29a7eb5b1697");
        QTest::newRow("space and UTF-8")
            << QByteArray("/tmp/a b/\xC3\xBC.jpg") << QByteArray("file:///tmp/a%20b/%C3%BC.jpg")
            << QByteArray("b7d0fd0688dafbfdc8deac412c5c8676");
        QTest::newRow("a byte that is no UTF-8")
            << QByteArray("/tmp/caf\xE9.jpg") << QByteArray("file:///tmp/caf%E9.jpg")
            << QByteArray("5fe9d1618454ce299503f3004cef2c45");
        QTest::newRow("delimiters") << QByteArray("/tmp/#1;?%[x]'s (copy)+,=@$&!~*.jpg")
                                    << QByteArray("file:///tmp/%231%3B%3F%25%5Bx%5D's%20(copy)+,=@$&!~*.jpg")
                                    << QByteArray("712a3454ace6f682c344589501f4e7c7");
    }
    void names() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, uri);
        QFETCH(QByteArray, md5);
        QCOMPARE(engine::thumbnailUri(path.toStdString()), uri);
        QCOMPARE(engine::thumbnailName(path.toStdString()), md5 + ".png");
    }

    // A cell decoded from its picture writes the thumbnail of the smallest class that covers it:
    // a PNG of 8 bits a channel with alpha, with the URI, modification time and size, for its owner
    // alone, in folders for the owner alone, and nothing beside it.
    void writesThumbnail_data() {
        QTest::addColumn<QSize>("cell");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QSize>("thumbnail");
        QTest::newRow("normal") << QSize(120, 84) << "normal" << QSize(128, 85);
        QTest::newRow("large") << QSize(200, 160) << "large" << QSize(256, 171);
    }
    void writesThumbnail() {
        QFETCH(QSize, cell);
        QFETCH(QString, folder);
        QFETCH(QSize, thumbnail);
        Cache cache;
        const QString file =
            cache.Write("a photo.jpg", testpics::jpeg(testpics::solid(600, 400, PictureColour)));
        QVERIFY(testpics::near(centre(drawCell(file, cell)).rgb(), PictureColour, 12));

        const QString at = cache.Thumbnail(file, folder.toLatin1().constData());
        QCOMPARE(filesBelow(cache.Root()), QStringList{folder + '/' + QFileInfo(at).fileName()});
        const QImage image(at, "png");
        QCOMPARE(image.text("Thumb::URI"), freshText(file)["Thumb::URI"]);
        QCOMPARE(image.text("Thumb::MTime"), seconds(file));
        QCOMPARE(image.text("Thumb::Size"), QString::number(QFileInfo(file).size()));
        QCOMPARE(image.size(), thumbnail);
        QVERIFY(image.hasAlphaChannel());
        QVERIFY(testpics::near(centre(image).rgb(), PictureColour, 12));
        QCOMPARE(mode(at), 0600);
        QCOMPARE(mode(cache.Root()), 0700);
        QCOMPARE(mode(cache.Root() + '/' + folder), 0700);
    }

    // A fresh thumbnail (its time and size the file's, its URI the file's) of a class that covers
    // the cell draws it; any other is replaced by one made from the picture, written whole under
    // a new name while a reader of the old one still reads the old one whole.
    void freshness_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("spoil"); // a text key given another value
        QTest::addColumn<bool>("drawnFromCache");
        QTest::newRow("fresh") << "normal" << QSize(128, 85) << "" << true;
        QTest::newRow("fresh, large class for a normal cell") << "large" << QSize(256, 171) << "" << true;
        QTest::newRow("file modified since") << "normal" << QSize(128, 85) << "Thumb::MTime" << false;
        QTest::newRow("another file's") << "normal" << QSize(128, 85) << "Thumb::URI" << false;
        QTest::newRow("another size") << "normal" << QSize(128, 85) << "Thumb::Size" << false;
        QTest::newRow("smaller than the cell") << "normal" << QSize(64, 43) << "" << false;
        QTest::newRow("other proportions") << "normal" << QSize(128, 128) << "" << false;
    }
    void freshness() {
        QFETCH(QString, folder);
        QFETCH(QSize, size);
        QFETCH(QString, spoil);
        QFETCH(bool, drawnFromCache);
        Cache cache;
        const QString file = cache.Write("p.jpg", testpics::jpeg(testpics::solid(600, 400, PictureColour)));
        QMap<QString, QString> text = freshText(file);
        if (spoil == "Thumb::MTime") text[spoil] = QString::number(text[spoil].toLongLong() - 1);
        if (spoil == "Thumb::URI") text[spoil] += "x";
        if (spoil == "Thumb::Size") text[spoil] = "12";
        const QString at = cache.Thumbnail(file, folder.toLatin1().constData());
        putThumbnail(at, size, text);
        QFile old(at);
        QVERIFY(old.open(QIODevice::ReadOnly)); // a reader of the thumbnail while it is replaced
        const ino_t before = inode(at);

        const QColor shown = centre(drawCell(file));
        QVERIFY(testpics::near(shown.rgb(), drawnFromCache ? CachedColour : PictureColour, 12));
        QCOMPARE(inode(at) == before, drawnFromCache);
        QCOMPARE(QImage::fromData(old.readAll(), "png").size(), size);
        if (!drawnFromCache) {
            const QImage rewritten(at, "png");
            QCOMPARE(rewritten.text("Thumb::MTime"), seconds(file));
            QCOMPARE(rewritten.text("Thumb::URI"), freshText(file)["Thumb::URI"]);
            QVERIFY(testpics::near(centre(rewritten).rgb(), PictureColour, 12));
        }
        QCOMPARE(filesBelow(cache.Root()).size(), 1); // no temporary file left
    }

    // A picture smaller than the class is its own thumbnail, never enlarged.
    void smallPicture() {
        Cache cache;
        const QString file = cache.Write("small.jpg", testpics::jpeg(testpics::solid(60, 40, PictureColour)));
        drawCell(file);
        QCOMPARE(QImage(cache.Thumbnail(file), "png").size(), QSize(60, 40));
    }

    // The camera's thumbnail comes after the cache, and is not written there.
    void cameraThumbnailAfterTheCache() {
        Cache cache;
        const QColor thumbnailColour(40, 200, 40);
        const QString file = cache.Write(
            "camera.jpg",
            testpics::withExifThumbnail(testpics::jpeg(testpics::solid(1500, 1000, PictureColour)),
                                        testpics::jpeg(testpics::solid(160, 107, thumbnailColour))));
        QVERIFY(testpics::near(centre(drawCell(file)).rgb(), thumbnailColour, 12));
        QVERIFY(filesBelow(cache.Root()).isEmpty());
        putThumbnail(cache.Thumbnail(file), {128, 85}, freshText(file));
        QVERIFY(testpics::near(centre(drawCell(file)).rgb(), CachedColour, 12));
    }

    // A file that is no picture gets an entry among this version's failures, and no thumbnail.
    void failure() {
        Cache cache;
        const QString file = cache.Write("broken.jpg", "these bytes are no picture");
        drawCell(file);
        const QString entry = cache.Thumbnail(file, "fail/sorvel-" SORVEL_VERSION);
        QCOMPARE(filesBelow(cache.Root()),
                 QStringList{"fail/sorvel-" SORVEL_VERSION "/" + QFileInfo(entry).fileName()});
        const QImage failed(entry, "png");
        QCOMPARE(failed.text("Thumb::URI"), freshText(file)["Thumb::URI"]);
        QCOMPARE(failed.text("Thumb::MTime"), seconds(file));
        QCOMPARE(mode(entry), 0600);
    }

    // Switched off, the cache is neither read nor written; the cache's own files are never
    // thumbnailed, whatever path names the cache or the picture.
    void notUsed_data() {
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<QString>("below");      // where the picture lies, below $XDG_CACHE_HOME
        QTest::addColumn<QString>("cacheHome");  // $XDG_CACHE_HOME after the real folder; "link": through one
        QTest::addColumn<bool>("pictureByLink"); // the picture named through a link to its folder
        QTest::newRow("switched off") << false << ""
                                      << "" << false;
        QTest::newRow("inside the cache") << true << "thumbnails/pictures"
                                          << "" << false;
        QTest::newRow("inside, cache named with a trailing /") << true << "thumbnails/pictures"
                                                               << "/" << false;
        QTest::newRow("inside, cache named through ./") << true << "thumbnails/pictures"
                                                        << "/." << false;
        QTest::newRow("inside, cache named through ..") << true << "thumbnails/pictures"
                                                        << "/sub/.." << false;
        QTest::newRow("inside, cache named through a link") << true << "thumbnails/pictures"
                                                            << "link" << false;
        QTest::newRow("inside, picture named through a link") << true << "thumbnails/pictures"
                                                              << "" << true;
        QTest::newRow("in a size class's folder") << true << "thumbnails/normal"
                                                  << "" << false;
    }
    void notUsed() {
        QFETCH(bool, switchedOn);
        QFETCH(QString, below);
        QFETCH(QString, cacheHome);
        QFETCH(bool, pictureByLink);
        Cache cache;
        UseSharedThumbnails(switchedOn);
        QString file = cache.Write("p.jpg", testpics::jpeg(testpics::solid(600, 400, PictureColour)));
        if (!below.isEmpty()) {
            const QString moved = cache.Home.path() + '/' + below + "/p.jpg";
            QVERIFY(QDir().mkpath(QFileInfo(moved).path()) && QFile::rename(file, moved));
            file = moved;
        }
        if (pictureByLink) {
            const QString link = cache.Pictures.path() + "/in-cache";
            QVERIFY(QFile::link(QFileInfo(file).path(), link));
            file = link + "/p.jpg";
        }
        QString home = cache.Home.path() + cacheHome;
        if (cacheHome == "link") {
            home = cache.Pictures.path() + "/cache-link";
            QVERIFY(QFile::link(cache.Home.path(), home));
        }
        QDir().mkpath(cache.Home.path() + "/sub");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home));
        const QString large =
            cache.Home.path() + "/thumbnails/large/" +
            QString::fromLatin1(engine::thumbnailName(QFile::encodeName(file).toStdString()));
        putThumbnail(large, {256, 171}, freshText(file));
        QVERIFY(testpics::near(centre(drawCell(file)).rgb(), PictureColour, 12));
        QStringList expected{"large/" + QFileInfo(large).fileName()};
        if (!below.isEmpty()) expected << below.mid(QStringLiteral("thumbnails/").size()) + "/p.jpg";
        QStringList left = filesBelow(cache.Root());
        expected.sort();
        left.sort();
        QCOMPARE(left, expected);
    }

    // Entries that another program, or another user, could leave: none is decoded in place of the
    // picture, none costs more than a thumbnail's bytes, and no write goes where it should not.
    // Panoramas made by others are taken, their short side rounded either way.
    void hostileEntries_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("thumbnail");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("drawnFromCache");
        const QSize photo(600, 400);
        QTest::newRow("larger than its class") << "plain" << photo << QSize(1290, 860) << "normal" << false;
        QTest::newRow("larger than the large class")
            << "plain" << photo << QSize(390, 260) << "large" << false;
        QTest::newRow("more bytes than a thumbnail can have")
            << "padded" << photo << QSize(128, 85) << "normal" << false;
        // libpng allocates what a chunk claims before reading it: seconds and gigabytes (found by
        // the fuzz target).
        QTest::newRow("a chunk that claims a gigabyte")
            << "long-chunk" << photo << QSize(128, 85) << "normal" << false;
        QTest::newRow("panorama, short side rounded down")
            << "plain" << QSize(4500, 1000) << QSize(128, 28) << "normal" << true;
        QTest::newRow("panorama, short side rounded up")
            << "plain" << QSize(5000, 1000) << QSize(128, 26) << "normal" << true;
        QTest::newRow("standing panorama")
            << "plain" << QSize(1000, 4500) << QSize(28, 128) << "normal" << true;
        QTest::newRow("panorama two pixels off")
            << "plain" << QSize(4500, 1000) << QSize(128, 30) << "normal" << false;
        QTest::newRow("size folder is a link")
            << "normal-link" << photo << QSize(128, 85) << "normal" << false;
        QTest::newRow("cache folder is a link")
            << "root-link" << photo << QSize(128, 85) << "normal" << false;
        QTest::newRow("size folder writable by all")
            << "normal-0777" << photo << QSize(128, 85) << "normal" << false;
        QTest::newRow("size folder writable by the group")
            << "normal-0770" << photo << QSize(128, 85) << "normal" << false;
        QTest::newRow("cache folder writable by all")
            << "root-0777" << photo << QSize(128, 85) << "normal" << false;
    }
    void hostileEntries() {
        QFETCH(QString, layout);
        QFETCH(QSize, picture);
        QFETCH(QSize, thumbnail);
        QFETCH(QString, folder);
        QFETCH(bool, drawnFromCache);
        Cache cache;
        const QString file = cache.Write(
            "p.jpg", testpics::jpeg(testpics::solid(picture.width(), picture.height(), PictureColour)));
        const QString elsewhere = cache.Pictures.path() + "/elsewhere";
        QString at = cache.Thumbnail(file, folder.toLatin1().constData());
        if (layout.endsWith("-link")) {
            // The thumbnail lies in a folder of the user's own, which the cache reaches by a link.
            const QString linked = layout == "root-link" ? cache.Root() : cache.Root() + '/' + folder;
            QVERIFY(QDir().mkpath(elsewhere) && QDir().mkpath(QFileInfo(linked).path()));
            QVERIFY(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(QFile::link(elsewhere, linked));
            at = elsewhere + (layout == "root-link" ? '/' + folder : QString()) + '/' +
                 QFileInfo(at).fileName();
        }
        putThumbnail(at, thumbnail, freshText(file));
        if (layout == "long-chunk") {
            QFile f(at);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            bytes.insert(33, QByteArray("\x40\0\0\0tEXtThumb::Note\0", 20)); // after IHDR
            QVERIFY(f.seek(0) && f.write(bytes) == bytes.size());
        }
        if (layout == "padded") {
            QFile grown(at);
            QVERIFY(grown.open(QIODevice::Append) && grown.write(QByteArray(4 << 20, '\0')) == 4 << 20);
        }
        const int open = layout.endsWith("0777") ? 0777 : 0770;
        if (layout.startsWith("normal-0"))
            QCOMPARE(::chmod(QFile::encodeName(cache.Root() + "/normal").constData(), open), 0);
        if (layout.startsWith("root-0"))
            QCOMPARE(::chmod(QFile::encodeName(cache.Root()).constData(), open), 0);
        const QStringList before = filesBelow(cache.Home.path()) + filesBelow(elsewhere);
        const ino_t planted = inode(at);

        const QImage cell = drawCell(file);
        QVERIFY(testpics::near(centre(cell).rgb(), drawnFromCache ? CachedColour : PictureColour, 12));
        if (layout == "plain" || layout == "padded" || layout == "long-chunk") {
            // The program replaces what it refused with its own thumbnail, whole.
            QCOMPARE(inode(cache.Thumbnail(file)) == planted, drawnFromCache);
            QVERIFY(QFileInfo(cache.Thumbnail(file)).size() < 64 << 10);
        } else {
            // Nothing read, nothing written, nothing mended: the cell is decoded as without a cache.
            QCOMPARE(filesBelow(cache.Home.path()) + filesBelow(elsewhere), before);
            QCOMPARE(inode(at), planted);
            if (layout.startsWith("normal-0")) QCOMPARE(mode(cache.Root() + "/normal"), open);
            if (layout.startsWith("root-0")) QCOMPARE(mode(cache.Root()), open);
        }
    }

    // A panorama's thumbnail, as this program writes it, is taken again: the second draw reads it.
    void panoramasHitTheCache_data() {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("4500 x 1000") << QSize(4500, 1000);
        QTest::newRow("5000 x 1000") << QSize(5000, 1000);
        QTest::newRow("1000 x 5000") << QSize(1000, 5000);
    }
    void panoramasHitTheCache() {
        QFETCH(QSize, picture);
        Cache cache;
        const QString file = cache.Write(
            "wide.jpg", testpics::jpeg(testpics::solid(picture.width(), picture.height(), PictureColour)));
        drawCell(file);
        const ino_t written = inode(cache.Thumbnail(file));
        QVERIFY(written != 0);
        drawCell(file);
        QCOMPARE(inode(cache.Thumbnail(file)), written);
    }

    // A cache that cannot be written changes nothing for the user: the cell shows its picture,
    // and no file, whole or partial, is left behind.
    void unwritable_data() {
        QTest::addColumn<QString>("blocked"); // a file where the cache wants a folder
        QTest::addColumn<bool>("full");
        QTest::newRow("no cache folder") << "thumbnails" << false;
        QTest::newRow("no normal folder") << "thumbnails/normal" << false;
        QTest::newRow("full") << "" << true;
    }
    void unwritable() {
        QFETCH(QString, blocked);
        QFETCH(bool, full);
        Cache cache;
        const QString file = cache.Write("p.jpg", testpics::jpeg(testpics::solid(600, 400, PictureColour)));
        if (!blocked.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(cache.Home.path() + '/' + blocked).path()));
            QFile in(cache.Home.path() + '/' + blocked);
            QVERIFY(in.open(QIODevice::WriteOnly));
        }
        // A full disk, as far as this process can tell: no file may grow past 100 bytes.
        struct rlimit was {};
        getrlimit(RLIMIT_FSIZE, &was);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (full) {
            const struct rlimit small = {100, was.rlim_max};
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const QColor shown = centre(drawCell(file));
        setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(testpics::near(shown.rgb(), PictureColour, 12));
        const QStringList left = filesBelow(cache.Home.path());
        QCOMPARE(left, blocked.isEmpty() ? QStringList() : QStringList{blocked});
    }

    // Thumbnails are kept in sRGB: a ProPhoto picture's is converted, and tagged as sRGB, so that
    // a cell drawn from it shows what a cell decoded from the picture shows.
    void keptInSrgb() {
        Cache cache;
        const QByteArray icc = colours::profile("ProPhotoRGB");
        const QString file = cache.Write("prophoto.jpg", colours::solidJpeg({150, 100, 60}, icc, {600, 400}));
        const QColor decoded = centre(drawCell(file));
        const QImage kept(cache.Thumbnail(file), "png");
        QCOMPARE(kept.colorSpace(), QColorSpace(QColorSpace::SRgb));
        const QColor meant = QColorSpace::fromIccProfile(icc)
                                 .transformationToColorSpace(QColorSpace::SRgb)
                                 .map(QImage::fromData(colours::solidJpeg({150, 100, 60})).pixelColor(0, 0));
        QVERIFY(testpics::near(centre(kept).rgb(), meant, 3));
        QVERIFY(testpics::near(decoded.rgb(), meant, 3));
        const QColor fromCache = centre(drawCell(file));
        QVERIFY(testpics::near(fromCache.rgb(), decoded, 2));
    }
};

QTEST_MAIN(TestThumbnailCache)
#include "tst_thumbnailcache.moc"
