// Sources: classifying paths, the source list, folder scans, drops, INI files, aliases and imports.
#include "TestFiles.h"
#include "TestSupport.h"
#include "ThumbnailList.h"
#include "toolkit/Files.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

namespace {

// The QVERIFY here returns from makeDir alone: a failure is recorded, but the calling test runs
// on. mkpath creates missing parents and accepts a folder that already exists, so each row of a
// data-driven test can call this again for the same path.
void makeDir(const std::string& path) {
    QVERIFY(QDir().mkpath(QString::fromStdString(path)));
}

// Empties the window's queue and returns the paths in the order they would be shown. Since popping
// removes them, a second call in the same test returns just what was queued in between.
std::vector<std::string> drain(TMF* w) {
    std::vector<std::string> out;
    // A helper with a return value can't use QVERIFY, so the failure travels as a list of one
    // message. No expected list equals it, and the caller's QCOMPARE prints it.
    if (!takenIn(w)) return {"(sources still being taken in)"};
    while (!w->Queue->IsEmpty())
        out.push_back(w->Queue->Pop());
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

// Lists print whole when a comparison fails.
namespace QTest {
// QCOMPARE picks this specialization when it is instantiated for Lines, so it has to stand before
// the first test that compares such lists.
template <> inline char* toString(const Lines& lines) {
    QByteArray out;
    for (const std::string& l : lines)
        out += "\n    [" + QByteArray::fromStdString(l) + "]";
    // Qt Test frees the text with delete[], which is why it is copied by qstrdup and not returned
    // from the QByteArray, whose buffer ends with this function.
    return qstrdup(out.constData());
}
} // namespace QTest

namespace {} // namespace

// One temporary folder serves all the tests, and files written by one test are still there for the
// next. A test that scans a folder or needs a name to be absent therefore works in a subfolder of
// its own.
class TestSources : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Has no separator at its end, so callers add "/" themselves.
    std::string root() const { return dir.path().toStdString(); }

private slots:
    // Names that are not valid UTF-8 defeat QTemporaryDir's own clean-up.
    void cleanupTestCase() { std::filesystem::remove_all(root()); }

    void classify_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("extensions"); // empty: the built-in value
        // The kind is carried as an int because a test column needs a type known to Qt's meta-type
        // system, which int is without a declaration.
        QTest::addColumn<int>("kind");
        QTest::newRow("folder") << "photos" << QByteArray() << int(SourceFolder);
        // The folder test has to come before the extension test: "dir.jpg" ends like a picture but
        // is a directory on disk.
        QTest::newRow("folder named like a picture") << "dir.jpg" << QByteArray() << int(SourceFolder);
        // classify() never creates this file; a matching extension alone does not make a picture.
        QTest::newRow("missing") << "missing.jpg" << QByteArray() << int(SourceNone);
        QTest::newRow("picture") << "a.jpg" << QByteArray() << int(SourcePicture);
        QTest::newRow("picture, any case") << "B.Jpg" << QByteArray() << int(SourcePicture);
        QTest::newRow(".jpeg is not") << "c.jpeg" << QByteArray() << int(SourceNone);
        QTest::newRow(".jpe is not") << "c.jpe" << QByteArray() << int(SourceNone);
        QTest::newRow("no extension") << "photo" << QByteArray() << int(SourceNone);
        QTest::newRow("music") << "song.MP3" << QByteArray() << int(SourceMusic);
        QTest::newRow("INI file") << "more.Ini" << QByteArray() << int(SourceIni);
        QTest::newRow("other") << "notes.txt" << QByteArray() << int(SourceNone);
        QTest::newRow(".jpeg listed") << "c.jpeg" << QByteArray("jpg;JPEG") << int(SourcePicture);
        QTest::newRow(".png listed, any case") << "d.PNG" << QByteArray("png") << int(SourcePicture);
        // A given list replaces the built-in one and does not add to it: with "png" alone, even
        // .jpg is no longer a picture.
        QTest::newRow(".jpg not listed") << "a.jpg" << QByteArray("png") << int(SourceNone);
        // Listing mp3 or ini as a picture extension must not take those files away from their own
        // kinds.
        QTest::newRow("music stays music") << "song.MP3" << QByteArray("mp3;jpg") << int(SourceMusic);
        QTest::newRow("INI stays INI") << "more.Ini" << QByteArray("ini;png") << int(SourceIni);
        QTest::newRow("folder named like one") << "dir.png" << QByteArray("png") << int(SourceFolder);
    }
    void classify() {
        QFETCH(QString, name);
        QFETCH(QByteArray, extensions);
        QFETCH(int, kind);
        makeDir(root() + "/photos");
        makeDir(root() + "/dir.jpg");
        makeDir(root() + "/dir.png");
        for (const char* f :
             {"a.jpg", "B.Jpg", "c.jpeg", "c.jpe", "d.PNG", "photo", "song.MP3", "more.Ini", "notes.txt"})
            writeFile(root() + "/" + f);
        ShownWindow w;
        // Sets the list directly, without an INI file, so a failure here points to ParseExtensions
        // or ClassifySource and not to the reading of settings.
        if (!extensions.isEmpty()) w->Settings.Extensions = ParseExtensions(extensions.toStdString());
        QCOMPARE(w->ClassifySource(root() + "/" + name.toStdString()), kind);
    }

    // "<cwd>" stands for the current folder when the line is made.
    void sourceLines_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("line");
        // Without an alias the line is the last part of the path, then its parent folder with a
        // separator at the end. With an alias the parentheses hold the whole path, without that
        // separator.
        QTest::newRow("folder") << "/photos/2004"
                                << ""
                                << "2004 (/photos/)";
        QTest::newRow("picture") << "/photos/2004/a1.jpg"
                                 << ""
                                 << "a1.jpg (/photos/2004/)";
        QTest::newRow("alias") << "/photos/2004"
                               << "Summer"
                               << "Summer (/photos/2004)";
        QTest::newRow("trailing separator") << "/photos/Holidays/"
                                            << ""
                                            << "Holidays (/photos/)";
        QTest::newRow("two trailing separators") << "/photos/Holidays//"
                                                 << ""
                                                 << "Holidays (/photos/)";
        QTest::newRow("alias, trailing separator") << "/photos/2004/"
                                                   << "Summer"
                                                   << "Summer (/photos/2004)";
        // The root has no last part, so the name before the parentheses is empty and the line
        // starts with the blank. Stripping its separator as for other folders would leave no path
        // at all.
        QTest::newRow("the root keeps its own") << "/"
                                                << ""
                                                << " (/)";
        // The part of an alias from "?" on is not shown: "Beach?2004" gives "Beach". The next row
        // checks that this cut applies to aliases and not to real file names, where "?" is an
        // ordinary character.
        QTest::newRow("alias cut at ?") << "/photos/2004"
                                        << "Beach?2004"
                                        << "Beach (/photos/2004)";
        QTest::newRow("? in a name without alias") << "/p/Why?.jpg"
                                                   << ""
                                                   << "Why?.jpg (/p/)";
        QTest::newRow("relative") << "-dash.jpg"
                                  << ""
                                  << "-dash.jpg (<cwd>/)";
        // No folder "sub" exists under the root, so "sub/../pics/" has to be resolved on the text
        // of the path, without asking the file system.
        QTest::newRow("relative with a folder") << "sub/../pics/"
                                                << ""
                                                << "pics (<cwd>/)";
        QTest::newRow("relative with an alias") << "pics"
                                                << "Mine"
                                                << "Mine (<cwd>/pics)";
    }
    void sourceLines() {
        QFETCH(QString, path);
        QFETCH(QString, alias);
        QFETCH(QString, line);
        ShownWindow w;
        // Has to be set before SourceLine is called, because relative paths are completed with the
        // folder that is current at that moment.
        toolkit::setCurrentFolder(root());
        // The alias is stored under the path exactly as the row spells it, so in the row with a
        // trailing separator the key has that separator too.
        if (!alias.isEmpty()) w->BiStringList.emplace_back(path.toStdString(), alias.toStdString());
        QCOMPARE(QString::fromStdString(w->SourceLine(path.toStdString())),
                 line.replace("<cwd>", QString::fromStdString(root())));
    }

    // Only "*.jpg" files, in the locale's order without regard to case; one line for the folder,
    // named by the folder also when its path ends in a separator. A folder named like a picture is none.
    void folderScan() {
        const std::string f = root() + "/scan";
        makeDir(f);
        makeDir(f + "/c_dir.jpg");
        // Written out of order, so that the sorted result can't come from the order of creation.
        // "caf\xE9.jpg" is no valid UTF-8, and its bytes have to come through the scan unchanged.
        // The picture inside "c_dir.jpg" must stay out, since subfolders are not searched by
        // default.
        for (const char* n :
             {"b.JPG", "A.jpg", "c.jpg", "notes.txt", ".hidden.jpg", "caf\xE9.jpg", "c_dir.jpg/in.jpg"})
            writeFile(f + "/" + n);
        makeDir(root() + "/empty");
        ShownWindow w;
        QVERIFY(!w->SLstart->Visible());
        // A folder without pictures still gets its line in the source list, but it must not bring
        // up the start link, as there would be nothing to show.
        w->AddSource(root() + "/empty");
        QVERIFY(takenIn(w.W.get()));
        QVERIFY(!w->SLstart->Visible());
        QVERIFY(w->Queue->IsEmpty());
        w->AddSource(f + "/");
        QVERIFY(takenIn(w.W.get()));
        QVERIFY(w->SLstart->Visible() && w->SL5->Visible());
        // The scan puts its own separator after the path it was given, so a path already ending in
        // one yields names with "//". The queue keeps that spelling; the source list shows the
        // folder without it.
        const std::string p = f + "//";
        QCOMPARE(drain(w.W.get()),
                 Lines({p + ".hidden.jpg", p + "A.jpg", p + "b.JPG", p + "c.jpg", p + "caf\xE9.jpg"}));
        QCOMPARE(w->SourceList->Items(), Lines({"empty (" + root() + "/)", "scan (" + root() + "/)"}));
    }

    // The INI keys that choose a folder's pictures: more extensions, and the subfolders depth first
    // (hidden ones left out). A caption is the file name without whichever extension it has.
    void folderKeys() {
        const std::string f = root() + "/kinds";
        makeDir(f + "/sub");
        makeDir(f + "/.hidden");
        // "x.tif" is in no list of extensions used here: it has to be missing both from the
        // folder's scan and when the INI file imports it by name.
        for (const char* n :
             {"c.jpg", "b.jpeg", "a.PNG", "notes.txt", "sub/d.webp", ".hidden/e.jpg", "x.tif"})
            writeFile(f + "/" + n);
        writeFile(root() + "/kinds.ini",
                  "[Browsing]\nAlwaysList=1\nSubfolders=1\nExtensions=jpg;jpeg; PNG ;webp\n"
                  "[Import]\nkinds\nkinds/x.tif\nkinds/b.jpeg\n");
        ShownWindow w;
        w->AddSource(root() + "/kinds.ini");
        // Four pictures come from the folder and one from the separate import of "b.jpeg": a
        // picture reached by two sources is shown twice. Loading runs on after AddSource returns,
        // hence the wait.
        QTRY_COMPARE(w->List->Count(), 5);
        Lines names, captions;
        for (int i = 0; i < 5; ++i) {
            names.push_back(w->List->Thumbnails()->Items(i)->Filename());
            captions.push_back(w->List->Thumbnails()->Items(i)->Caption());
        }
        // A folder's own pictures come before those of its subfolder, so "sub/d.webp" follows
        // "c.jpg". The second "b.jpeg" is last because its import line comes after the folder's.
        QCOMPARE(names, Lines({f + "/a.PNG", f + "/b.jpeg", f + "/c.jpg", f + "/sub/d.webp", f + "/b.jpeg"}));
        QCOMPARE(captions, Lines({"a", "b", "c", "d", "b"}));
        QCOMPARE(w->SourceList->Items(), Lines({"kinds (" + root() + "/)", "b.jpeg (" + f + "/)"}));
    }

    // The INI file's settings, aliases, imports and texts; what it does not name stays.
    void readIniFile() {
        const std::string a = root() + "/ini-a", b = root() + "/ini-a/sub";
        makeDir(b + "/pics");
        writeFile(b + "/pics/x.jpg");
        writeFile(a + "/one.jpg");
        // Mixes what users write: a section name in lower case, blanks round "=", quotes, both
        // kinds of line end, a number out of range, a word for a number and an import that does
        // not exist.
        writeFile(a + "/first.ini", "[texts]\r\n start = \"go\"\r\nZoom=\r\n[Browsing]\nStartingSpeed=25\n"
                                    "AlwaysList=yes\nPreloaded=0x7\n[Alias]\n" +
                                        QByteArray::fromStdString(b) +
                                        "/pics=Holiday?2004\n[Import]\nsub/more.ini\n"
                                        "one.jpg\nnothing-here\n");
        // Read while "first.ini" is being imported. Its alias is for the same folder as the one
        // there, and its "pics" exists only beside this file, not beside "first.ini".
        writeFile(b + "/more.ini", "[Alias]\n" + QByteArray::fromStdString(b) +
                                       "/pics=Later\n[Browsing]\nMoveDelta=-3\n[Import]\npics\n");
        ShownWindow w;
        w->AddSource(a + "/first.ini");
        QVERIFY(takenIn(w.W.get()));
        const TSettings& s = w->Settings;
        QCOMPARE(s.Start, std::string("go"));
        QCOMPARE(w->SLstart->Caption(), std::string("go"));
        // "Zoom=" names the key with an empty text, which replaces the built-in one. Preparation
        // is not named at all and so keeps its built-in text.
        QCOMPARE(s.Zoom, std::string());
        QCOMPARE(s.Preparation, std::string("browsing preparation"));
        // 25 is above the range and becomes its end, 10. "yes" for AlwaysList is no number, so
        // that setting stays at false.
        QCOMPARE(s.StartingSpeed, 10);
        QCOMPARE(s.AlwaysList, false);
        QCOMPARE(s.Preloaded, 7);
        QCOMPARE(s.MoveDelta, -3);
        // The last alias read wins; imports are relative to the folder of the file that names them,
        // also after an imported INI file moved the current folder.
        QCOMPARE(w->DisplayName(b + "/pics"), std::string("Later"));
        // Imports are followed where they stand: what "sub/more.ini" imports comes before
        // "one.jpg", the next line of the outer file. The missing "nothing-here" leaves no line.
        QCOMPARE(w->SourceList->Items(), Lines({"Later (" + b + "/pics)", "one.jpg (" + a + "/)"}));
        QCOMPARE(drain(w.W.get()), Lines({b + "/pics/x.jpg", a + "/one.jpg"}));
        // The nested file's folder is current just while that file is handled; at the end it is
        // the outer file's folder again.
        QCOMPARE(toolkit::currentFolder() + "/", a + "/");
    }

    void integerSettings_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("speed");
        QTest::newRow("25 is limited to 10") << QByteArray("25") << 10;
        QTest::newRow("-3 is limited to 0") << QByteArray("-3") << 0;
        QTest::newRow("hexadecimal") << QByteArray("0x7") << 7;
        // "$" marks a hexadecimal number as "0x" does: $A is 10, just inside the range.
        QTest::newRow("dollar") << QByteArray("$A") << 10;
        // The 3 expected in this row and the next is the built-in speed: a value that is not
        // wholly a number is ignored, not read as 0 or as its leading digits.
        QTest::newRow("word keeps") << QByteArray("yes") << 3;
        QTest::newRow("trailing junk keeps") << QByteArray("5abc") << 3;
    }
    void integerSettings() {
        QFETCH(QByteArray, value);
        QFETCH(int, speed);
        writeFile(root() + "/speed.ini", "[Browsing]\nStartingSpeed=" + value + "\nAlwaysList=1\n");
        ShownWindow w;
        w->AddSource(root() + "/speed.ini");
        // There is no wait here: the settings are in force when AddSource returns. AlwaysList,
        // checked next, stands after the speed in the file and shows that a rejected value does
        // not stop the reading.
        QCOMPARE(w->Settings.StartingSpeed, speed);
        QCOMPARE(w->Settings.AlwaysList, true);
    }

    // The megabytes of picture files held in memory: the store's budget follows the setting.
    void pictureMemory_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("megabytes"); // -1: the built-in budget
        QTest::newRow("megabytes") << QByteArray("256") << 256;
        QTest::newRow("0 holds only what is in use") << QByteArray("0") << 0;
        QTest::newRow("hexadecimal") << QByteArray("$40") << 64;
        QTest::newRow("negative keeps") << QByteArray("-5") << -1;
        QTest::newRow("word keeps") << QByteArray("lots") << -1;
    }
    void pictureMemory() {
        QFETCH(QByteArray, value);
        QFETCH(int, megabytes);
        const int64_t builtIn = engine::TByteStore::DefaultBudget();
        writeFile(root() + "/memory.ini", "[Browsing]\nPictureMemory=" + value + "\n");
        ShownWindow w;
        // The setting counts whole megabytes, so a new window's budget is the default rounded
        // down: 105381888 bytes (100.5 MB) would become 100 << 20 = 104857600.
        QCOMPARE(engine::TByteStore::Instance().Budget(), builtIn >> 20 << 20);
        w->AddSource(root() + "/memory.ini");
        // Widened to 64 bits before the shift, because from 2048 megabytes on the count of bytes
        // no longer fits an int.
        const int64_t expected = megabytes < 0 ? builtIn >> 20 << 20 : int64_t(megabytes) << 20;
        QCOMPARE(int64_t(w->Settings.PictureMemory) << 20, expected);
        QCOMPARE(engine::TByteStore::Instance().Budget(), expected);
        // The store is one object for the whole process and outlives the window, so the default
        // budget is put back for the tests that follow.
        engine::TByteStore::Instance().SetBudget(builtIn);
    }

    // An INI file importing itself, directly or through another, is read once.
    void importCycles() {
        const std::string c = root() + "/cycle";
        makeDir(c);
        writeFile(c + "/p.jpg");
        // "self.ini" and "./self.ini" are the same file spelled in two ways; comparing the names
        // as text would let the second through.
        writeFile(c + "/self.ini", "[Import]\nself.ini\n./self.ini\np.jpg\n");
        writeFile(c + "/one.ini", "[Import]\ntwo.ini\n");
        writeFile(c + "/two.ini", "[Import]\none.ini\np.jpg\n");
        ShownWindow w;
        w->AddSource(c + "/self.ini");
        QCOMPARE(drain(w.W.get()), Lines({c + "/p.jpg"}));
        // "two.ini" leads back to "one.ini", where the cycle has to stop while the rest of
        // "two.ini" is still read. The picture is queued again, since the record of files read
        // covers a single AddSource call.
        w->AddSource(c + "/one.ini");
        QCOMPARE(drain(w.W.get()), Lines({c + "/p.jpg"}));
        // The same file imported twice side by side is read once; given again later, once more.
        writeFile(c + "/twice.ini", "[Import]\ntwo.ini\ntwo.ini\n");
        w->AddSource(c + "/twice.ini");
        QCOMPARE(drain(w.W.get()), Lines({c + "/p.jpg"}));
        w->AddSource(c + "/twice.ini");
        QCOMPARE(drain(w.W.get()), Lines({c + "/p.jpg"}));
    }

    // Files L0 to L23, each importing the next twice by two paths: each is read once, not 2^23
    // times (hours before the window would show).
    void importFanOut() {
        const std::string f = root() + "/fan-out";
        makeDir(f);
        writeFile(f + "/p.jpg");
        // Without the check for files already read, each level would double the work, and L23
        // would be read 2^23 = 8388608 times.
        constexpr int Levels = 24;
        for (int i = 0; i < Levels; ++i) {
            const QByteArray next = "L" + QByteArray::number(i + 1) + ".ini";
            writeFile(f + "/L" + std::to_string(i) + ".ini",
                      "[Alias]\n/level" + QByteArray::number(i) + "=" + QByteArray::number(i) +
                          "\n[Import]\n" +
                          (i + 1 < Levels ? next + "\n./" + next + "\n" : QByteArray("p.jpg\n")));
        }
        ShownWindow w;
        // Each file adds exactly one alias, so the growth of this list counts the files read. The
        // count before is subtracted so that aliases the window already has don't matter.
        const size_t aliases = w->BiStringList.size();
        w->AddSource(f + "/L0.ini");
        QCOMPARE(w->BiStringList.size() - aliases, size_t(Levels));
        QCOMPARE(drain(w.W.get()), Lines({f + "/p.jpg"}));
    }

    // "Sorvel.ini" beside the program, then each argument against the program's folder.
    void startUpSources() {
        // Made without being shown, so that the files can be laid in the program's folder before
        // Show reads them. FolderPath ends in a separator, unlike root().
        ShownWindow w(nullptr);
        const std::string prog = w.FolderPath();
        makeDir(prog + "pics");
        writeFile(prog + "pics/a.jpg");
        writeFile(prog + "b.jpg");
        makeDir(root() + "/elsewhere");
        writeFile(root() + "/elsewhere/moves.ini", "[Texts]\nPreparation=ready\n");
        writeFile(prog + "Sorvel.ini", "[Browsing]\nAlwaysList=1\n[Import]\npics\n");
        // The current folder is moved away from the program's, and "moves.ini" lies in yet another
        // one. "b.jpg" is found only if arguments are taken against the program's folder, whatever
        // was current before.
        toolkit::setCurrentFolder(root());
        w.Show({root() + "/elsewhere/moves.ini", "b.jpg", "missing.jpg", "notes.txt"});
        QCOMPARE(w->StripText(StripB), std::string("ready"));
        // The imports of "Sorvel.ini" come first and carry a full path; an argument stays in the
        // queue as it was typed. The missing file and the text file leave nothing.
        QCOMPARE(drain(w.W.get()), Lines({prog + "pics/a.jpg", "b.jpg"}));
        QCOMPARE(w->SourceList->Count(), 2);
    }

    // An INI file given by a relative path with a folder part imports against its own folder
    // for every key, though reading it moved the current folder there.
    void relativeIniPath() {
        ShownWindow w(nullptr);
        const std::string prog = w.FolderPath();
        makeDir(prog + "sub/pics");
        writeFile(prog + "sub/pics/a.jpg");
        writeFile(prog + "sub/b.jpg");
        writeFile(prog + "sub/my.ini", "[Browsing]\nAlwaysList=1\n[Import]\npics\nb.jpg\n");
        // Stands before Show, so that an error message raised while the sources are read is
        // recorded.
        ErrorRecorder box;
        // Were the relative name used again after the current folder had moved to "sub", it would
        // mean "sub/sub/my.ini" and the later keys would not be found.
        w.Show({"sub/my.ini"});
        QCOMPARE(box.Messages.size(), size_t(0));
        QCOMPARE(drain(w.W.get()), Lines({prog + "sub/pics/a.jpg", prog + "sub/b.jpg"}));
    }

    // The user's own Sorvel.ini is read after the program's: what it names wins, what it does not
    // name keeps the program file's value; its imports are taken against its own folder, and the
    // command line still against the program's folder. A folder of that name is no settings file.
    void userSettings_data() {
        QTest::addColumn<bool>("present");
        QTest::newRow("present") << true;
        QTest::newRow("a folder of that name") << false;
    }
    void userSettings() {
        QFETCH(bool, present);
        // Each row has its own configuration folder: the first leaves a file named "Sorvel.ini",
        // and the second could not make a folder of that name in the same place.
        const std::string config = root() + (present ? "/config" : "/config-folder"),
                          user = config + "/sorvel/";
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        // Points the lookup of the user's settings at the test's folder; it has to be set before
        // Show, which reads them.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
        ShownWindow w(nullptr);
        const std::string prog = w.FolderPath();
        writeFile(prog + "Sorvel.ini",
                  "[Texts]\nStart=go\nPreparation=program's\n[Browsing]\nAlwaysList=1\n"
                  "StartingSpeed=5\n[Alias]\n/a.jpg=program's name\n[Import]\nprog.jpg\n");
        writeFile(prog + "prog.jpg");
        writeFile(prog + "arg.jpg");
        makeDir(user + "pics");
        writeFile(user + "pics/u.jpg");
        if (present)
            writeFile(user + "Sorvel.ini", "[texts]\npreparation=mine\n[Browsing]\nStartingSpeed=0\n"
                                           "[Alias]\n/a.jpg=my name\n[Import]\npics\n");
        else
            makeDir(user + "Sorvel.ini");
        w.Show({"arg.jpg"});
        // Restored before the comparisons, because a failing QCOMPARE leaves the function at once
        // and would carry the changed variable into later tests.
        qputenv("XDG_CONFIG_HOME", saved);
        const TSettings& s = w->Settings;
        QCOMPARE(s.Start, std::string("go"));
        QCOMPARE(s.AlwaysList, true);
        // The user's 0 wins over the program's 5: a zero that is written down counts as a value,
        // not as a missing key.
        QCOMPARE(s.StartingSpeed, present ? 0 : 5);
        QCOMPARE(w->StripText(StripB), std::string(present ? "mine" : "program's"));
        QCOMPARE(w->DisplayName("/a.jpg"), std::string(present ? "my name" : "program's name"));
        // The order is that of reading: the program's imports, the user's imports, then the
        // command line.
        QCOMPARE(drain(w.W.get()), present ? Lines({prog + "prog.jpg", user + "pics/u.jpg", "arg.jpg"})
                                           : Lines({prog + "prog.jpg", "arg.jpg"}));
    }

    // Dropped files reach the source list in the desktop's order; nothing else takes a drop.
    void drops() {
        const std::string d = root() + "/drop";
        makeDir(d + "/folder");
        writeFile(d + "/folder/f.jpg");
        writeFile(d + "/z.jpg");
        writeFile(d + "/photo.JPEG");
        writeFile(d + "/caf\xE9.jpg");
        ShownWindow w;
        QVERIFY(!dropFiles(w->Image, {d + "/z.jpg"}));
        // The drop goes to the viewport because a scrolling Qt view gets its drag and drop events
        // there. "photo.JPEG" is not among the built-in extensions, so four files give three
        // sources. The name that is no valid UTF-8 has to survive the way through a URL.
        QVERIFY(dropFiles(w->SourceList->viewport(),
                          {d + "/z.jpg", d + "/photo.JPEG", d + "/folder", d + "/caf\xE9.jpg"}));
        QVERIFY(takenIn(w.W.get()));
        // "z.jpg" stays ahead of the folder's picture: only the contents of a folder are sorted,
        // not the dropped items among themselves.
        QCOMPARE(drain(w.W.get()), Lines({d + "/z.jpg", d + "/folder/f.jpg", d + "/caf\xE9.jpg"}));
        QCOMPARE(w->SourceList->Count(), 3);
        // With drops turned off, the same widget has to refuse what it took before and queue
        // nothing.
        w->SourceList->SetAcceptFiles(false);
        QVERIFY(!dropFiles(w->SourceList->viewport(), {d + "/z.jpg"}));
        QVERIFY(w->Queue->IsEmpty());
    }
};

QTEST_MAIN(TestSources)
#include "tst_sources.moc"
