// The table of INI keys against what a user reads of it: the README's INI example and --help. No
// window here: reading the settings needs none.
#include "CommandLine.h"
#include "Settings.h"
#include "toolkit/Files.h"
#include "toolkit/IniFile.h"
#include "toolkit/Text.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <climits>

using toolkit::TIniFile;

namespace {

QString name(const TSettingKey& key) {
    return QStringLiteral("[%1] %2").arg(key.Section, key.Key);
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The README's ```ini block, as a file that TIniFile reads the way it reads a user's.
    std::string readmeExample() {
        QFile readme(SORVEL_FIXTURES "/../../README.md");
        if (!readme.open(QIODevice::ReadOnly)) return {};
        const QByteArray text = readme.readAll();
        const qsizetype begin = text.indexOf("```ini\n"), end = text.indexOf("```", begin + 7);
        if (begin < 0 || end < 0) return {};
        const std::string path = dir.filePath("readme.ini").toStdString();
        QFile out(QString::fromStdString(path));
        if (!out.open(QIODevice::WriteOnly)) return {};
        out.write(text.mid(begin + 7, end - begin - 7));
        return path;
    }

private slots:
    // Each key of the table once, no key that the table lacks, and each at its built-in value.
    // [Alias] and [Import] hold paths, not keys.
    void readmeNamesTheKeys() {
        const std::string path = readmeExample();
        QVERIFY2(!path.empty(), "README.md has no ```ini block");
        const TIniFile ini(path);
        QStringList inReadme, inTable;
        for (const std::string& section : ini.ReadSections()) {
            if (toolkit::upperAscii(section) == "ALIAS" || toolkit::upperAscii(section) == "IMPORT") continue;
            for (const std::string& key : ini.ReadSection(section))
                inReadme << QStringLiteral("[%1] %2").arg(section.c_str(), key.c_str());
        }
        for (const TSettingKey& key : SettingKeys())
            inTable << name(key);
        inReadme.sort();
        inTable.sort();
        QCOMPARE(inReadme, inTable);

        const TSettings builtIn;
        for (const TSettingKey& key : SettingKeys()) {
            const QString readme = toolkit::toQString(ini.ReadString(key.Section, key.Key, "")),
                          table = toolkit::toQString(SettingText(key, builtIn));
            QVERIFY2(readme == table,
                     qPrintable(name(key) + ": " + readme + " in the README, " + table + " built in"));
        }
    }

    // The list of picture extensions as a user may write it; a list with no extension left keeps
    // the value before it.
    void extensions_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("read");
        QTest::newRow("blanks and case") << QByteArray("jpg;PNG; webp ") << "jpg;png;webp";
        QTest::newRow("dots and stars") << QByteArray("*.tif;.tiff") << "tif;tiff";
        QTest::newRow("music and settings stay theirs") << QByteArray("mp3;INI;jpeg") << "jpeg";
        QTest::newRow("each once") << QByteArray("JPG;jpg;Jpg") << "jpg";
        QTest::newRow("a dot inside matches nothing") << QByteArray("tar.gz;bmp") << "bmp";
        QTest::newRow("only music keeps") << QByteArray("mp3") << "gif";
        QTest::newRow("empty keeps") << QByteArray("") << "gif";
        QTest::newRow("only separators keep") << QByteArray(" ; ;") << "gif";
    }
    void extensions() {
        QFETCH(QByteArray, value);
        QFETCH(QString, read);
        const QString path = dir.filePath("extensions.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Browsing]\nExtensions=" + value + "\n");
        f.close();
        TSettings settings;
        settings.Extensions = {"gif"};
        ReadSettings(TIniFile(path.toStdString()), settings);
        const auto key = std::find_if(SettingKeys().begin(), SettingKeys().end(), [](const TSettingKey& k) {
            return std::string(k.Key) == "Extensions";
        });
        QCOMPARE(QString::fromStdString(SettingText(*key, settings)), read);
    }

    // Every number a user can write has a range that keeps the sums and negations the viewer
    // makes of it inside an int (a pan step of 2147483647 overflowed the pan, one of $80000000
    // was negated).
    void everyNumberHasARange() {
        for (const TSettingKey& key : SettingKeys()) {
            if (const auto* v = std::get_if<TIntegerSetting>(&key.Value)) {
                QVERIFY2(v->Min > INT_MIN / 2 && v->Max < INT_MAX / 2 && v->Min <= v->BuiltIn &&
                             v->BuiltIn <= v->Max,
                         qPrintable(name(key)));
            }
            if (const auto* v = std::get_if<TMegabytesSetting>(&key.Value))
                QVERIFY2(v->Max < INT_MAX / 2 && v->BuiltIn <= v->Max, qPrintable(name(key)));
        }
    }

    // The ranges' edges: a value beyond one is taken as the nearest end; one that is no number,
    // or a negative size, keeps the value before it.
    void ranges_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("read");
        QTest::newRow("speed above 10") << QByteArray("StartingSpeed") << QByteArray("25") << "10";
        QTest::newRow("speed below 0") << QByteArray("StartingSpeed") << QByteArray("-3") << "0";
        QTest::newRow("speed in hexadecimal") << QByteArray("StartingSpeed") << QByteArray("0x7") << "7";
        QTest::newRow("pan step at its top") << QByteArray("MoveDelta") << QByteArray("1000000") << "1000000";
        QTest::newRow("pan step past its top")
            << QByteArray("MoveDelta") << QByteArray("1000001") << "1000000";
        QTest::newRow("pan step of the largest int")
            << QByteArray("MoveDelta") << QByteArray("2147483647") << "1000000";
        QTest::newRow("pan step of the smallest int")
            << QByteArray("MoveDelta") << QByteArray("$80000000") << "-1000000";
        QTest::newRow("pan step at its bottom")
            << QByteArray("MoveDelta") << QByteArray("-1000000") << "-1000000";
        QTest::newRow("pan step past an int") << QByteArray("MoveDelta") << QByteArray("2147483648") << "100";
        QTest::newRow("preloaded, no wait") << QByteArray("Preloaded") << QByteArray("-1") << "-1";
        QTest::newRow("preloaded below -1") << QByteArray("Preloaded") << QByteArray("-2147483648") << "-1";
        QTest::newRow("preloaded past its top")
            << QByteArray("Preloaded") << QByteArray("$7FFFFFFF") << "1000000";
        QTest::newRow("memory past its top")
            << QByteArray("PictureMemory") << QByteArray("2147483647") << "1048576";
        QTest::newRow("memory at its top")
            << QByteArray("PictureMemory") << QByteArray("1048576") << "1048576";
        QTest::newRow("memory negative keeps")
            << QByteArray("PictureMemory") << QByteArray("$FFFFFFFF") << "32";
    }
    void ranges() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, read);
        const QString path = dir.filePath("ranges.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Browsing]\n" + key + "=" + value + "\n");
        f.close();
        TSettings settings;
        ReadSettings(TIniFile(path.toStdString()), settings);
        const auto k = std::find_if(SettingKeys().begin(), SettingKeys().end(),
                                    [&](const TSettingKey& t) { return key == t.Key; });
        QVERIFY(k != SettingKeys().end());
        QCOMPARE(QString::fromStdString(SettingText(*k, settings)), read);
    }

    // --help shows every key with its built-in value and a line of help, under its own section.
    void usageListsEveryKey() {
        const QString usage = QString::fromStdString(UsageText("/p/", ""));
        const TSettings builtIn;
        for (const TSettingKey& key : SettingKeys()) {
            const qsizetype section = usage.indexOf(QStringLiteral("\n  [%1]\n").arg(key.Section));
            const QRegularExpression line(
                "\n    " +
                QRegularExpression::escape(key.Key + ('=' + toolkit::toQString(SettingText(key, builtIn)))) +
                "  +" + QRegularExpression::escape(key.Help) + "\n");
            const qsizetype at = usage.indexOf(line);
            QVERIFY2(section >= 0 && at > section, qPrintable(name(key)));
            QVERIFY2(!usage.mid(section + 1, at - section).contains("\n  ["), qPrintable(name(key)));
        }
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
