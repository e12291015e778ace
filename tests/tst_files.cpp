// Byte-path file helpers: folder entries, extensions, locale sort, path expansion and splitting.
#include "toolkit/Exception.h"
#include "toolkit/Files.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace toolkit;
using Names = std::vector<std::string>;

// Exercises the toolkit's file functions against real entries on disk, within one temporary folder
// whose byte path is worked out once before the tests and deleted after the last. Most tests are
// table-driven: a `_data` slot fills the rows and the slot of the same name runs once for each, so
// what a row leaves on disk is still there for the next. Tests using relative names first make a
// known folder current. The current folder and the default locale belong to the whole process, so
// both are put back after every row. Paths are held as std::string because some names are not
// valid UTF-8 and would not survive a round trip through QString.
class TestFiles : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    std::string base; // the temporary folder's byte path
    std::string startFolder;

    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the caller looks for it. A relative path goes by the current folder, which the
    // caller has to set first.
    void touch(const std::string& path) { std::ofstream(std::filesystem::path(path)) << "x"; }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        // Links in the temporary folder's path are resolved here, because the tests compare `base`
        // with what currentFolder() returns. Where the system's temporary folder is itself reached
        // through a link, the two spellings would differ.
        base = std::filesystem::canonical(QFile::encodeName(tmp.path()).toStdString()).native();
        startFolder = currentFolder();
    }

    // Names that are not UTF-8 are beyond QTemporaryDir's own clean-up.
    void cleanupTestCase() {
        // Leaves the folder before it is deleted, so that the process is not standing in a folder
        // that is gone.
        setCurrentFolder(startFolder);
        std::filesystem::remove_all(base);
    }

    // Qt Test calls this after each test function and after each row of a table, so no row starts
    // with the locale or the folder that the one before it chose.
    void cleanup() {
        QLocale::setDefault(QLocale::system());
        setCurrentFolder(startFolder);
    }

    // Entries of every kind, hidden ones too, each telling whether it is a folder (a link to one is);
    // sorted by the locale without regard to case.
    void listFolderTellsFolders() {
        const std::string folder = base + "/photos";
        std::filesystem::create_directory(folder);
        for (const char* name :
             {"b.JPG", "A.jpg", ".h.jpg", "\xE9.jpg" /* é in Windows-1252, not valid UTF-8 */})
            touch(folder + "/" + name);
        std::filesystem::create_directory(folder + "/dir.jpg");
        std::filesystem::create_directory_symlink(folder + "/dir.jpg", folder + "/link.jpg");
        // The target is never created: the link must still be listed, but not as a folder.
        std::filesystem::create_symlink(folder + "/gone", folder + "/dangling.jpg");

        Names names, folders;
        const FolderListing listing = listFolder(folder + "/");
        QVERIFY(!listing.Identity.empty());
        for (const FolderEntry& e : listing.Entries) {
            names.push_back(e.Name);
            if (e.Folder) folders.push_back(e.Name);
        }
        // Sorted by bytes so that the check does not depend on the order in which the entries were
        // listed.
        std::sort(folders.begin(), folders.end());
        QCOMPARE(folders, (Names{"dir.jpg", "link.jpg"}));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The qualification is needed: inside the class the plain name finds the test slot
        // sortLocale(), which hides the function. The same goes for hasExtension,
        // compareTextLocale and expandFileName below.
        toolkit::sortLocale(names);
        // The lone byte E9 is sorted as the letter é, between "dir.jpg" and "link.jpg". By bytes
        // it would come last, as E9 is above every ASCII letter.
        QCOMPARE(names,
                 (Names{".h.jpg", "A.jpg", "b.JPG", "dangling.jpg", "dir.jpg", "\xE9.jpg", "link.jpg"}));
    }

    void folderThatCannotBeRead_data() {
        QTest::addColumn<std::string>("folder");
        QTest::addColumn<bool>("unreadable");
        // The std::string is spelled out because Qt Test stores a bare literal in a row as a
        // QString, which does not match the column's type.
        QTest::newRow("missing") << std::string("/no/such/folder") << false;
        QTest::newRow("a file") << std::string("file") << false;
        QTest::newRow("empty path") << std::string() << false;
        QTest::newRow("no permission") << std::string("locked") << true;
    }

    void folderThatCannotBeRead() {
        QFETCH(std::string, folder);
        QFETCH(bool, unreadable);
#ifdef Q_OS_UNIX
        if (unreadable && geteuid() == 0) QSKIP("permissions do not stop root from reading");
#else
        if (unreadable) QSKIP("permissions are set the POSIX way here");
#endif
        // "file" and "locked" are relative names, so they are created and looked up under `base`.
        setCurrentFolder(base);
        if (folder == "file") touch("file");
        if (unreadable) {
            std::filesystem::create_directory(folder);
            // With an entry inside, an empty listing can only come from the folder being
            // unreadable, not from its being empty.
            touch(folder + "/a.jpg");
            std::filesystem::permissions(folder, std::filesystem::perms::none);
        }
        const FolderListing listing = listFolder(folder);
        QVERIFY(listing.Entries.empty() && listing.Identity.empty());
        // Without its permissions back, the folder could not be emptied by the remove_all in
        // cleanupTestCase.
        if (unreadable) std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }

    void hasExtension_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("case ignored") << std::string("PHOTO.JpG") << true;
        QTest::newRow("another in the list") << std::string("a.png") << true;
        QTest::newRow("longer extension") << std::string("a.jpeg") << false;
        QTest::newRow("more after") << std::string("a.jpg.txt") << false;
        QTest::newRow("only the extension") << std::string(".jpg") << true;
        QTest::newRow("no extension") << std::string("jpg") << false;
        QTest::newRow("the dot in a folder name") << std::string("x.jpg/photo") << false;
        QTest::newRow("non-ASCII bytes") << std::string("a.\xE9t\xE9") << true;
        // T folds to t, but the byte C9 is not folded to E9: the extension compares as C9 t C9
        // against E9 t E9 and does not match.
        QTest::newRow("only ASCII letters fold") << std::string("a.\xC9T\xC9") << false;
    }

    void hasExtension() {
        QFETCH(std::string, name);
        QFETCH(bool, matches);
        QCOMPARE(toolkit::hasExtension(name, {"jpg", "png", "\xE9t\xE9"}), matches);
    }

    // Ties in the locale (names that differ only in case) are ordered by their bytes; the sort keys agree
    // with the comparison, also in the C locale, where Qt's own sort keys would not ignore case.
    void sortLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale(QLocale::C);
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
    }

    void sortLocale() {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        Names names = {"c.jpg", "b.JPG", "a.jpg", "B.jpg", "A.jpg", "a.jpg", "b.jpg"};
        toolkit::sortLocale(names);
        // Names equal but for case are settled by their bytes: "B.jpg" (42) comes before "b.JPG"
        // (62), and that before "b.jpg" because J (4A) is below j (6A). Both copies of "a.jpg"
        // stay.
        QCOMPARE(names, (Names{"A.jpg", "a.jpg", "a.jpg", "B.jpg", "b.JPG", "b.jpg", "c.jpg"}));

        Names mixed = {"x\xE9", "Zeta",  "\xC3\xA9t\xC3\xA9", "_under", "a10",
                       "a2",    "Alpha", "\xE9t\xE9",         "z"};
        // Copied before either sort, so that both start from the same order. The list mixes UTF-8
        // and Windows-1252 spellings of the same word, and std::sort is not stable: the two
        // results agree reliably only if the comparison never calls two different names equal.
        Names byCompare = mixed;
        std::sort(byCompare.begin(), byCompare.end(), [](const std::string& a, const std::string& b) {
            return toolkit::compareTextLocale(a, b) < 0;
        });
        toolkit::sortLocale(mixed);
        QCOMPARE(mixed, byCompare);
    }

    void compareTextLocale_data() {
        QTest::addColumn<std::string>("a");
        QTest::addColumn<std::string>("b");
        QTest::addColumn<int>("expected");
        // By bytes the answer would be 1, since a (61) is above B (42).
        QTest::newRow("case ignored") << std::string("a.jpg") << std::string("B.jpg") << -1;
        QTest::newRow("case tie, by bytes") << std::string("a.jpg") << std::string("A.jpg") << 1;
        QTest::newRow("equal") << std::string("a.jpg") << std::string("a.jpg") << 0;
        QTest::newRow("accent by the locale") << std::string("\xC3\xA9t\xC3\xA9") << std::string("f") << -1;
        QTest::newRow("Windows-1252 accent") << std::string("\xE9t\xE9") << std::string("f") << -1;
    }

    void compareTextLocale() {
        QFETCH(std::string, a);
        QFETCH(std::string, b);
        QFETCH(int, expected);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The result is compared with exactly -1, 0 or 1, not just by its sign, and swapping the
        // arguments must turn it round.
        QCOMPARE(toolkit::compareTextLocale(a, b), expected);
        QCOMPARE(toolkit::compareTextLocale(b, a), -expected);
    }

    // "<cwd>" stands for the current folder, base + "/w/x".
    void expandFileName_data() {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<std::string>("expected");
        QTest::newRow("relative") << std::string("a.jpg") << std::string("<cwd>/a.jpg");
        QTest::newRow("dots") << std::string("./a/./../b.ini") << std::string("<cwd>/b.ini");
        QTest::newRow("up") << std::string("../y/z.jpg") << std::string("<base>/w/y/z.jpg");
        QTest::newRow("dot") << std::string(".") << std::string("<cwd>");
        QTest::newRow("trailing separator kept") << std::string("sub/") << std::string("<cwd>/sub/");
        QTest::newRow("up with trailing separator") << std::string("a/../") << std::string("<cwd>/");
        QTest::newRow("absolute") << std::string("/p//q/./r") << std::string("/p/q/r");
        QTest::newRow("absolute up") << std::string("/p/q/..") << std::string("/p");
        QTest::newRow("not above the root") << std::string("/../../p") << std::string("/p");
        QTest::newRow("root") << std::string("/") << std::string("/");
        // Only the text of the path counts. Following the link would lead to "<cwd>/deep/er",
        // whose parent is "<cwd>/deep"; dropping "link" together with ".." gives "<cwd>".
        QTest::newRow("link not followed") << std::string("link/..") << std::string("<cwd>");
        QTest::newRow("bytes kept") << std::string("\xE9/") << std::string("<cwd>/\xE9/");
        QTest::newRow("empty") << std::string() << std::string();
    }

    void expandFileName() {
        QFETCH(std::string, path);
        QFETCH(std::string, expected);
        const std::string cwd = base + "/w/x";
        std::filesystem::create_directories(cwd + "/deep/er");
        std::error_code ec;
        // From the second row on the link already exists; the error code takes that failure, which
        // would otherwise be thrown.
        std::filesystem::create_directory_symlink(cwd + "/deep/er", cwd + "/link", ec);
        setCurrentFolder(cwd);
        // The rows are built without knowing `base`, so the mark is replaced here:
        // "<base>/w/y/z.jpg" becomes `base` + "/w/y/z.jpg". An expected path without a mark, the
        // empty one too, stays as it is.
        for (auto [mark, value] :
             {std::pair{std::string("<cwd>"), cwd}, std::pair{std::string("<base>"), base}})
            if (expected.starts_with(mark)) expected.replace(0, mark.size(), value);
        QCOMPARE(toolkit::expandFileName(path), expected);
    }

    void extract_data() {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<std::string>("folder");
        QTest::addColumn<std::string>("name");
        QTest::addColumn<std::string>("ext");
        // In each row folder and name joined give the path back, and the extension is the tail of
        // the name, from its last dot on. A dot before the last separator does not count, as in
        // "/a.b/c".
        auto row = [](const char* tag, std::string p, std::string f, std::string n, std::string e) {
            QTest::newRow(tag) << p << f << n << e;
        };
        row("picture", "/p/2004/a1.jpg", "/p/2004/", "a1.jpg", ".jpg");
        row("folder", "/p/2004", "/p/", "2004", "");
        row("trailing separator", "/p/", "/p/", "", "");
        row("dot in a folder only", "/a.b/c", "/a.b/", "c", "");
        row("no folder", "photo.JPEG", "", "photo.JPEG", ".JPEG");
        row("last dot", "x.tar.gz", "", "x.tar.gz", ".gz");
        row("hidden", "/p/.h.jpg", "/p/", ".h.jpg", ".jpg");
        row("dot at the end", "name.", "", "name.", ".");
        row("empty", "", "", "", "");
#ifndef Q_OS_WIN
        row("backslash is no separator here", "D:\\p\\a.jpg", "", "D:\\p\\a.jpg", ".jpg");
#else
        row("drive", "D:a.jpg", "D:", "a.jpg", ".jpg");
        row("both separators", "D:\\p/q\\a.jpg", "D:\\p/q\\", "a.jpg", ".jpg");
#endif
    }

    void extract() {
        QFETCH(std::string, path);
        QFETCH(std::string, folder);
        QFETCH(std::string, name);
        QFETCH(std::string, ext);
        QCOMPARE(extractFilePath(path), folder);
        QCOMPARE(extractFileName(path), name);
        QCOMPARE(extractFileExt(path), ext);
    }

    void upperAsciiChangesOnlyAsciiLetters() {
        // "{" comes right after "z" in ASCII, so it checks the upper end of the range. E9 would
        // become C9 if Windows-1252 letters were folded as well.
        QCOMPARE(upperAscii("Photo.jpg \xE9\xC3\xA9 z{}"), std::string("PHOTO.JPG \xE9\xC3\xA9 Z{}"));
    }

    void existence_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<bool>("isFile");
        QTest::newRow("folder") << std::string("folder") << true << false;
        QTest::newRow("folder with separator") << std::string("folder/") << true << false;
        QTest::newRow("file") << std::string("file.jpg") << false << true;
        QTest::newRow("missing") << std::string("missing.jpg") << false << false;
        QTest::newRow("empty path") << std::string() << false << false;
#ifdef Q_OS_UNIX
        QTest::newRow("link to a file") << std::string("link.jpg") << false << true;
        QTest::newRow("broken link") << std::string("broken.jpg") << false << false;
        // A pipe is neither a folder nor a regular file, so both answers are no. Opening one to
        // read would block until something opened it for writing.
        QTest::newRow("pipe") << std::string("pipe.ini") << false << false;
#endif
    }

    void existence() {
        QFETCH(std::string, name);
        QFETCH(bool, isFolder);
        QFETCH(bool, isFile);
        const std::string folder = base + "/exist";
        // Built by the first row only: making the links or the pipe a second time would fail, as
        // their names are taken.
        if (!directoryExists(folder)) {
            std::filesystem::create_directories(folder + "/folder");
            touch(folder + "/file.jpg");
#ifdef Q_OS_UNIX
            // The target of a relative link is looked up from the folder the link is in, not from
            // the current one.
            std::filesystem::create_symlink("file.jpg", folder + "/link.jpg");
            std::filesystem::create_symlink("gone.jpg", folder + "/broken.jpg");
            QCOMPARE(mkfifo((folder + "/pipe.ini").c_str(), 0600), 0);
#endif
        }
        setCurrentFolder(folder);
        QCOMPARE(directoryExists(name), isFolder);
        QCOMPARE(fileExists(name), isFile);
    }

    void setCurrentFolderEntersFolder() {
        const std::string folder = base + "/enter \xE9";
        std::filesystem::create_directory(folder);
        setCurrentFolder(folder + "/");
        // The separator given at the end is not part of the folder's path as read back, and the
        // byte E9 comes through unchanged.
        QCOMPARE(currentFolder(), folder);
        setCurrentFolder("..");
        QCOMPARE(currentFolder(), base);
    }

    void setCurrentFolderFailureNamesFolder_data() {
        QTest::addColumn<std::string>("folder");
        QTest::newRow("missing") << std::string("/no/such/folder");
        QTest::newRow("a file") << std::string("plain.txt");
        QTest::newRow("empty path") << std::string();
    }

    void setCurrentFolderFailureNamesFolder() {
        QFETCH(std::string, folder);
        setCurrentFolder(base);
        touch("plain.txt");
        try {
            setCurrentFolder(folder);
            QFAIL("no exception");
        } catch (const Exception& e) {
            // Only the start is compared, which leaves room for a reason after the name. For the
            // empty path the quotes stand with nothing between them.
            QVERIFY2(e.Message().starts_with("Cannot enter folder \"" + folder + "\""), e.what());
        }
        // A failed call must leave the current folder as it was.
        QCOMPARE(currentFolder(), base);
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
