// The user's own "Sorvel.ini", read at start-up after the one beside the program.
#include "TestSupport.h"
#include "toolkit/Files.h"

#include <QDir>
#include <QFile>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

std::vector<std::string> drain(TMF* w) {
    std::vector<std::string> out;
    while (!w->Queue->IsEmpty())
        out.push_back(w->Queue->Pop());
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

class TestUserSettings : public QObject {
    Q_OBJECT

    QTemporaryDir config; // $XDG_CONFIG_HOME
    QString userFile() const { return config.filePath("sorvel/Sorvel.ini"); }

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); }
    void cleanup() { QDir(config.filePath("sorvel")).removeRecursively(); }

    // Both files are read, the program's first: what the user's file names wins, what it does not name
    // keeps the program file's value. Its imports are taken against its own folder, and the command
    // line still against the program's folder.
    void readAfterTheProgramsFile() {
        ShownWindow w(nullptr);
        const QString prog = QString::fromStdString(w.FolderPath());
        writeFile(prog + "Sorvel.ini", "[Texts]\nStart=go\nPreparation=program's\n"
                                       "[Browsing]\nAlwaysList=1\nStartingSpeed=5\nPreloaded=2\n"
                                       "[Alias]\n/a.jpg=program's name\n[Import]\nprog.jpg\n");
        writeFile(prog + "prog.jpg", "x");
        writeFile(prog + "arg.jpg", "x");
        writeFile(userFile(), "[texts]\npreparation=mine\n[Browsing]\nStartingSpeed=0\n"
                              "[Alias]\n/a.jpg=my name\n[Import]\npics\n");
        writeFile(config.filePath("sorvel/pics/u.jpg"), "x");
        w.Show({"arg.jpg"});
        const TSettings& s = w->Settings;
        QCOMPARE(s.Start, std::string("go"));
        QCOMPARE(s.Preloaded, 2);
        QCOMPARE(s.AlwaysList, true);
        QCOMPARE(s.StartingSpeed, 0);
        QCOMPARE(w->StripText(StripB), std::string("mine"));
        QCOMPARE(w->DisplayName("/a.jpg"), std::string("my name"));
        const std::string user = QFile::encodeName(config.path()).toStdString() + "/sorvel/";
        QCOMPARE(drain(w.W.get()), Lines({w.FolderPath() + "prog.jpg", user + "pics/u.jpg", "arg.jpg"}));
        QCOMPARE(w->SourceList->Items(),
                 Lines({"prog.jpg (" + w.FolderPath() + ")", "pics (" + user + ")", "arg.jpg ()"}));
    }

    // No user file: start-up is as before. A folder of that name is no file and is not taken in.
    void absent_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("nothing") << false;
        QTest::newRow("a folder named Sorvel.ini") << true;
    }
    void absent() {
        QFETCH(bool, folder);
        if (folder) {
            QVERIFY(QDir().mkpath(userFile()));
            writeFile(userFile() + "/a.jpg", "x");
        }
        ShownWindow w;
        QCOMPARE(w->Settings.StartingSpeed, 3);
        QCOMPARE(w->StripText(StripB), std::string("browsing preparation"));
        QCOMPARE(w->SourceList->Count(), 0);
        QVERIFY(w->Queue->IsEmpty());
    }
};

QTEST_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
