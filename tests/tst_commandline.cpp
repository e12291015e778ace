// The terminal's answers (--help, --version) and where the user's own settings file lies.
#include "CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Makes the type usable as a test-data column: addColumn stores row values, and QFETCH reads them
// back, by metatype.
Q_DECLARE_METATYPE(TCommandLineRequest)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before request() and then calls request() once for each row, with the
    // row's values behind QFETCH.
    void request_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("present"); // a file or folder of this name in the program's folder
        QTest::addColumn<TCommandLineRequest>("request");
        using R = TCommandLineRequest;
        QTest::newRow("no arguments") << QStringList{} << "" << R::None;
        QTest::newRow("--help") << QStringList{"--help"} << "" << R::Help;
        QTest::newRow("--version, more after it") << QStringList{"--version", "pics"} << "" << R::Version;
        // Only the first argument can be a request; after "pics" the same word counts as a source.
        QTest::newRow("not first") << QStringList{"pics", "--help"} << "" << R::None;
        QTest::newRow("other spellings are sources") << QStringList{"-h"} << "" << R::None;
        QTest::newRow("case counts") << QStringList{"--HELP"} << "" << R::None;
        // An existing entry of that name wins over the option, so a picture or folder called
        // "--help" can still be opened.
        QTest::newRow("a file of that name") << QStringList{"--help"} << "--help" << R::None;
        // The trailing slash tells request() to create a folder instead of a file.
        QTest::newRow("a folder of that name") << QStringList{"--version"} << "--version/" << R::None;
        QTest::newRow("another name present") << QStringList{"--help"} << "--version" << R::Help;
    }
    void request() {
        QFETCH(QStringList, args);
        QFETCH(QString, present);
        QFETCH(TCommandLineRequest, request);
        // Each row gets its own empty folder, so an entry made for one row cannot change the
        // answer of the next.
        QTemporaryDir program;
        const QString path = program.filePath(present);
        if (present.endsWith('/'))
            QVERIFY(QDir().mkpath(path));
        else if (!present.isEmpty())
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        std::vector<std::string> list;
        for (const QString& a : args)
            list.push_back(a.toStdString());
        // QTemporaryDir gives its path without a trailing separator, so one is added here, the
        // form usage() passes too.
        QCOMPARE(CommandLineRequest(list, program.path().toStdString() + "/"), request);
    }

    void userSettingsFile_data() {
        QTest::addColumn<QByteArray>("config"); // XDG_CONFIG_HOME; "-" for unset
        QTest::addColumn<QByteArray>("home");   // HOME; "-" for unset
        QTest::addColumn<QString>("file");
        QTest::newRow("XDG_CONFIG_HOME")
            << QByteArray("/cfg") << QByteArray("/home/u") << "/cfg/sorvel/Sorvel.ini";
        // The separator must not be doubled, and with HOME unset the configuration folder alone is
        // enough.
        QTest::newRow("trailing separator")
            << QByteArray("/cfg/") << QByteArray("-") << "/cfg/sorvel/Sorvel.ini";
        QTest::newRow("unset: ~/.config")
            << QByteArray("-") << QByteArray("/home/u") << "/home/u/.config/sorvel/Sorvel.ini";
        QTest::newRow("empty: ~/.config")
            << QByteArray("") << QByteArray("/home/u") << "/home/u/.config/sorvel/Sorvel.ini";
        QTest::newRow("relative is ignored")
            << QByteArray("cfg") << QByteArray("/home/u") << "/home/u/.config/sorvel/Sorvel.ini";
        // With neither variable to build on, the answer is an empty path, which usage() feeds to
        // UsageText as its second case.
        QTest::newRow("no home") << QByteArray("-") << QByteArray("-") << "";
    }
    void userSettingsFile() {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, home);
        QFETCH(QString, file);
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME"), savedHome = qgetenv("HOME");
        // qgetenv returns an empty array for an unset variable as well as for an empty one, so
        // this flag is needed to restore the right state.
        const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        auto set = [](const char* name, const QByteArray& value) {
            if (value == "-")
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("XDG_CONFIG_HOME", config);
        set("HOME", home);
        // The result is kept and the environment put back before comparing, because a failing
        // QCOMPARE returns from the function at once and would leave the row's values to later
        // tests.
        const std::string found = UserSettingsFile();
        set("XDG_CONFIG_HOME", hadConfig ? savedConfig : QByteArray("-"));
        set("HOME", savedHome);
        QCOMPARE(QString::fromStdString(found), file);
    }

    // The usage names both settings files where they really are, and what a user needs to write one.
    void usage() {
        const QString text =
            QString::fromStdString(UsageText("/opt/sorvel/lib/", "/home/u/.config/sorvel/Sorvel.ini"));
        // The "\n" after each path requires it to end its line; the missing part is printed as the
        // failure message.
        for (const char* part : {"Usage: sorvel [SOURCE...]", "--version", "/opt/sorvel/lib/Sorvel.ini\n",
                                 "/home/u/.config/sorvel/Sorvel.ini\n", "[Texts]", "[Browsing]",
                                 "StartingSpeed", "[Alias]", "[Import]", "Esc", "Backspace"})
            QVERIFY2(text.contains(QLatin1String(part)), part);
        // indexOf gives -1 for missing text, which would pass here, but the loop above has already
        // proved both paths present.
        QVERIFY(text.indexOf("/opt/sorvel/lib/Sorvel.ini") < text.indexOf("/home/u/.config"));
        QVERIFY(QString::fromStdString(UsageText("/p/", "")).contains("(none"));
        QCOMPARE(QString::fromStdString(VersionText()), QStringLiteral("Sorvel " SORVEL_VERSION));
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
