// The pictures a folder source gives: picture extensions, folders named like pictures, the walk
// through subfolders (order, hidden folders, links reaching a folder twice, loops, unreadable ones).
#include "toolkit/Files.h"
#include "toolkit/FolderPictures.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#ifdef Q_OS_UNIX
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace toolkit;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

Q_DECLARE_METATYPE(Names)

namespace QTest {
template <> inline char* toString(const Names& names) {
    QByteArray out;
    for (const std::string& n : names)
        out += "\n    " + QByteArray::fromStdString(n);
    return qstrdup(out.constData());
}
} // namespace QTest

class TestFolderPictures : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    std::string top; // the tree below, made once

    static void touch(const std::string& path) { std::ofstream(fs::path(path)) << "x"; }

    // Pictures relative to `top`, in the order given.
    Names pictures(const std::vector<std::string>& extensions, bool subfolders) {
        Names out;
        for (const std::string& p : folderPictures(top, extensions, subfolders))
            out.push_back(p.substr(top.size() + 1));
        return out;
    }

private slots:
    // top/  b.JPG  a.jpg  c.png  .h.jpg  notes.txt  c_dir.jpg/ (a folder, holding in.jpg)
    //       Zeta/  z.jpg   alpha/  x.jpg  deep/ y.jpg
    //       .thumbs/ t.jpg   empty/
    //       alias -> alpha (a link: alpha reached twice)   loop: alpha/deep/up -> top
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        top = fs::canonical(QFile::encodeName(tmp.path()).toStdString()).native() + "/top";
        for (const char* d : {"c_dir.jpg", "Zeta", "alpha/deep", ".thumbs", "empty"})
            fs::create_directories(top + "/" + d);
        for (const char* f : {"b.JPG", "a.jpg", "c.png", ".h.jpg", "notes.txt", "c_dir.jpg/in.jpg",
                              "Zeta/z.jpg", "alpha/x.jpg", "alpha/deep/y.jpg", ".thumbs/t.jpg"})
            touch(top + "/" + f);
        fs::create_directory_symlink(top + "/alpha", top + "/alias");
        fs::create_directory_symlink(top, top + "/alpha/deep/up");
    }

    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }

    void walk_data() {
        QTest::addColumn<Names>("extensions");
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<Names>("expected");
        // A folder named like a picture is none; hidden files are pictures like any other.
        QTest::newRow("own pictures only") << Names{"jpg"} << false << Names{".h.jpg", "a.jpg", "b.JPG"};
        QTest::newRow("more extensions")
            << Names{"png", "jpg"} << false << Names{".h.jpg", "a.jpg", "b.JPG", "c.png"};
        QTest::newRow("no extension matches") << Names{"webp"} << false << Names{};
        // Depth first, each folder's own pictures before its subfolders, both in the locale's
        // order; .thumbs is hidden; alpha is reached again through alias (first, by the order) and
        // top again through alpha/deep/up: each is taken once.
        QTest::newRow("subfolders")
            << Names{"jpg"} << true
            << Names{".h.jpg",           "a.jpg",     "b.JPG", "alias/x.jpg", "alias/deep/y.jpg",
                     "c_dir.jpg/in.jpg", "Zeta/z.jpg"};
    }
    void walk() {
        QFETCH(Names, extensions);
        QFETCH(bool, subfolders);
        QFETCH(Names, expected);
        QCOMPARE(pictures(extensions, subfolders), expected);
    }

    // A subfolder that cannot be read is left out, with its subfolders, and raises nothing; the
    // folders beside it are still taken.
    void unreadableSubfolder() {
        const std::string root = top + "-locked";
        fs::create_directories(root + "/a/inner");
        fs::create_directories(root + "/b");
        touch(root + "/a/1.jpg");
        touch(root + "/a/inner/2.jpg");
        touch(root + "/b/3.jpg");
        fs::permissions(root + "/a", fs::perms::none);
#ifdef Q_OS_UNIX
        // Permissions stop root only once it acts as another user.
        const bool asRoot = geteuid() == 0;
        if (asRoot) {
            fs::permissions(QFile::encodeName(tmp.path()).toStdString(),
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            QVERIFY(seteuid(65534) == 0);
        }
        const Names found = folderPictures(root, {"jpg"}, true);
        if (asRoot) QVERIFY(seteuid(0) == 0);
#else
        QSKIP("permissions are set the POSIX way here");
        const Names found;
#endif
        fs::permissions(root + "/a", fs::perms::owner_all);
        QCOMPARE(found, Names{root + "/b/3.jpg"});
    }

#ifdef Q_OS_LINUX
    // A link to /proc (or /sys) is followed into nothing: the kernel's views of itself hold no
    // pictures and lead back into the whole file system through every process's folders.
    void pseudoFileSystemsNotEntered() {
        const std::string root = top + "-links";
        fs::create_directories(root);
        touch(root + "/a.jpg");
        fs::create_directory_symlink("/proc", root + "/proc");
        fs::create_directory_symlink("/sys", root + "/sys");
        QCOMPARE(folderPictures(root, {"jpg"}, true), Names{root + "/a.jpg"});
        QCOMPARE(folderPictures("/proc", {"jpg"}, true), Names{});
    }

    // Pictures deeper than the system opens in one call are found and read, folder by folder.
    void pathsLongerThanTheSystemTakes() {
        const std::string name(200, 'd');
        std::string path = top + "-long";
        fs::create_directories(path);
        int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        QVERIFY(dir >= 0);
        for (int i = 0; i < 25; ++i) { // 25 x 201 characters: beyond PATH_MAX (4096)
            QVERIFY(mkdirat(dir, name.c_str(), 0755) == 0);
            const int inner = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(dir);
            dir = inner;
            QVERIFY(dir >= 0);
            path += "/" + name;
        }
        const int file = openat(dir, "p.jpg", O_WRONLY | O_CREAT, 0644);
        QVERIFY(file >= 0 && write(file, "xyz", 3) == 3);
        close(file);
        close(dir);
        QVERIFY(path.size() > PATH_MAX);

        const Names found = folderPictures(top + "-long", {"jpg"}, true);
        QCOMPARE(found, Names{path + "/p.jpg"});
        QCOMPARE(fileStamp(found[0]).Size, 3);
        QCOMPARE(readFileBytes(found[0]), QByteArray("xyz"));
    }
#endif

    // A walk told to stop ends at once with what it has found so far.
    void stopped() {
        const std::atomic<bool> stop{true};
        QCOMPARE(folderPictures(top, {"jpg"}, true, &stop), Names{});
    }
};

QTEST_GUILESS_MAIN(TestFolderPictures)
#include "tst_folderpictures.moc"
