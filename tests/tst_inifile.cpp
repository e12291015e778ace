// The INI reader against the Windows private-profile rules, one table row per rule.
#include "toolkit/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <fstream>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using toolkit::TIniFile;

namespace {

// UTF-16 with its byte-order mark.
QByteArray utf16(const QString& text, bool bigEndian) {
    // The mark goes first, in the byte order of the units after it: FE FF for big-endian, FF FE
    // for little-endian.
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    // Walks UTF-16 code units, not whole characters, so a character beyond U+FFFF goes out as its
    // two surrogates and a lone surrogate is written unchanged, as one of the rows needs.
    for (QChar c : text) {
        // U+00D7 splits into 00 and D7: big-endian text gets 00 D7, little-endian D7 00.
        char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

} // namespace

// Qt Test runs each private slot, and calls X_data first to fill the table that X then goes
// through row by row. A row's content is written to a real file, read back through TIniFile and
// compared. The object lives for the whole run, and the temporary folder with all its files goes
// away with it.
class TestIniFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Numbers the files f0.ini, f1.ini and so on over the whole run, so that no row reads what an
    // earlier one wrote.
    int files = 0;

    // Puts the content into a new file and returns its path, ready for TIniFile's constructor.
    std::string write(const QByteArray& content) {
        std::string path =
            QFile::encodeName(dir.path()).toStdString() + "/f" + std::to_string(files++) + ".ini";
        // Binary mode keeps the CR, LF and ^Z bytes as given. The stream is a temporary that
        // closes at the end of this statement, so the file is complete before its path is handed
        // out.
        std::ofstream(path, std::ios::binary).write(content.data(), content.size());
        return path;
    }

private slots:
    // Section and key are the names asked for, which may differ in case from those in the content.
    // The column names must match the QFETCH calls in readString.
    void readString_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected"); // "DEF": the default came back

        QTest::newRow("names ignore case") << QByteArray("[Texts]\nStart=go\n") << QByteArray("tEXTS")
                                           << QByteArray("START") << QByteArray("go");
        // ^Z (0x1A) is trimmed like a blank. The value " \t go on \t^Z" comes back as "go on": the
        // blank between the words stays.
        QTest::newRow("blanks and ^Z around names and values")
            << QByteArray(" \t[ Texts ]\t\n \tStart \t= \t go on \t\x1A\n") << QByteArray("Texts")
            << QByteArray("Start") << QByteArray("go on");
        // The order matters: blanks outside the quotes go first, then the quotes, and what stood
        // inside them is not trimmed again. So the text after = becomes first the quoted value and
        // then " go " with both its blanks.
        QTest::newRow("double quotes removed, blanks inside kept")
            << QByteArray("[T]\nStart= \" go \" \n") << QByteArray("T") << QByteArray("Start")
            << QByteArray(" go ");
        QTest::newRow("single quotes removed")
            << QByteArray("[T]\nStart='go'\n") << QByteArray("T") << QByteArray("Start") << QByteArray("go");
        QTest::newRow("only one pair of quotes removed")
            << QByteArray("[T]\nStart=\"\"go\"\"\n") << QByteArray("T") << QByteArray("Start")
            << QByteArray("\"go\"");
        QTest::newRow("quotes that do not match stay") << QByteArray("[T]\nStart=\"go'\n") << QByteArray("T")
                                                       << QByteArray("Start") << QByteArray("\"go'");
        // Removing a pair takes at least two characters; here one character is both the first and
        // the last.
        QTest::newRow("a lone quote stays")
            << QByteArray("[T]\nStart=\"\n") << QByteArray("T") << QByteArray("Start") << QByteArray("\"");
        QTest::newRow("quotes inside a value stay")
            << QByteArray("[T]\nStart=say \"go\"\n") << QByteArray("T") << QByteArray("Start")
            << QByteArray("say \"go\"");
        // The commented keys stand before the real one. As the first of duplicate keys wins, a
        // reader that took either of them would answer "no".
        QTest::newRow("comment lines, also indented, are skipped")
            << QByteArray("[T]\n;Start=no\n \t; Start=no\nStart=yes\n") << QByteArray("T")
            << QByteArray("Start") << QByteArray("yes");
        QTest::newRow("a commented key does not exist")
            << QByteArray("[T]\n;Start=no\n") << QByteArray("T") << QByteArray("Start") << QByteArray("DEF");
        QTest::newRow("no inline comment") << QByteArray("[T]\nStart=go ; now\n") << QByteArray("T")
                                           << QByteArray("Start") << QByteArray("go ; now");
        QTest::newRow("# is an ordinary character in a value")
            << QByteArray("[T]\nStart=go # now\n") << QByteArray("T") << QByteArray("Start")
            << QByteArray("go # now");
        QTest::newRow("# is an ordinary character in a key")
            << QByteArray("[T]\n#Start=x\n") << QByteArray("T") << QByteArray("#Start") << QByteArray("x");
        // The line is split at its first =, and later ones belong to the value.
        QTest::newRow("= inside a value")
            << QByteArray("[T]\nStart=a=b\n") << QByteArray("T") << QByteArray("Start") << QByteArray("a=b");
        QTest::newRow("CRLF") << QByteArray("[T]\r\nA=1\r\nStart=go\r\n") << QByteArray("T")
                              << QByteArray("Start") << QByteArray("go");
        // If CR alone did not end a line, the value would run on into B=2.
        QTest::newRow("CR only") << QByteArray("[T]\rA=1\rStart=go\rB=2") << QByteArray("T")
                                 << QByteArray("Start") << QByteArray("go");
        // The second line end makes an empty line, which must neither end the section nor hide the
        // key after it.
        QTest::newRow("LF CR is two line ends") << QByteArray("[T]\n\rStart=go\n\r") << QByteArray("T")
                                                << QByteArray("Start") << QByteArray("go");
        QTest::newRow("no line end at the end")
            << QByteArray("[T]\nStart=go") << QByteArray("T") << QByteArray("Start") << QByteArray("go");
        // With the mark left in place the first line would not begin with [, the section would not
        // be found and the default would come back.
        QTest::newRow("UTF-8 BOM before the first section")
            << QByteArray("\xEF\xBB\xBF[T]\nStart=go\n") << QByteArray("T") << QByteArray("Start")
            << QByteArray("go");
        // Values come back as UTF-8 whatever the file's encoding: U+00D7 becomes C3 97, and the
        // surrogate pair of U+1F600 becomes the four bytes F0 9F 98 80.
        QTest::newRow("UTF-16 LE") << utf16(QString::fromUtf16(u"[T]\r\nZoom=zoom \u00D7%d \U0001F600\r\n"),
                                            false)
                                   << QByteArray("T") << QByteArray("Zoom")
                                   << QByteArray("zoom \xC3\x97%d \xF0\x9F\x98\x80");
        QTest::newRow("UTF-16 BE") << utf16(QString::fromUtf16(u"[T]\nZoom=zoom \u00D7%d\n"), true)
                                   << QByteArray("T") << QByteArray("Zoom") << QByteArray("zoom \xC3\x97%d");
        // Half a pair has no UTF-8 form, so U+FFFD (EF BF BD) takes its place and the text after
        // it is kept. The expected literal is in two pieces because the b would otherwise be read
        // as another hex digit of the escape before it.
        QTest::newRow("UTF-16 lone surrogate")
            << utf16(QString::fromUtf16(u"[T]\nK=a") + QChar(0xD800) + QString::fromUtf16(u"b\n"), false)
            << QByteArray("T") << QByteArray("K")
            << QByteArray("a\xEF\xBF\xBD"
                          "b");
        // D7 followed by % is not valid UTF-8. Without a UTF-16 mark nothing is converted or
        // replaced, and the byte comes back unchanged.
        QTest::newRow("bytes that are not UTF-8 come as they are")
            << QByteArray("[T]\nZoom=zoom \xD7%d\n") << QByteArray("T") << QByteArray("Zoom")
            << QByteArray("zoom \xD7%d");
        QTest::newRow("first of duplicate keys") << QByteArray("[T]\nStart=a\nSTART=b\n") << QByteArray("T")
                                                 << QByteArray("Start") << QByteArray("a");
        // [t] is the same section as [T], since case is ignored. The search ends with the first of
        // them, so a key that stands in the second alone counts as missing.
        QTest::newRow("a repeated section is not searched")
            << QByteArray("[T]\nA=1\n[t]\nStart=b\n") << QByteArray("T") << QByteArray("Start")
            << QByteArray("DEF");
        QTest::newRow("a repeated section hides nothing of the first")
            << QByteArray("[T]\nStart=a\n[T]\nStart=b\n") << QByteArray("T") << QByteArray("Start")
            << QByteArray("a");
        QTest::newRow("key of another section") << QByteArray("[A]\nStart=x\n[T]\n") << QByteArray("T")
                                                << QByteArray("Start") << QByteArray("DEF");
        QTest::newRow("key before any section")
            << QByteArray("Start=x\n[T]\n") << QByteArray("T") << QByteArray("Start") << QByteArray("DEF");
        // A key with = and nothing after it has a value, the empty string, and the default is not
        // used. A line without = gives the default instead.
        QTest::newRow("empty value") << QByteArray("[T]\nStart=\n") << QByteArray("T") << QByteArray("Start")
                                     << QByteArray("");
        QTest::newRow("empty quoted value")
            << QByteArray("[T]\nStart = \"\"\n") << QByteArray("T") << QByteArray("Start") << QByteArray("");
        QTest::newRow("line without = gives the default")
            << QByteArray("[T]\nStart\n") << QByteArray("T") << QByteArray("Start") << QByteArray("DEF");
        QTest::newRow("text after the section's ]") << QByteArray("[T] ; note\nStart=go\n") << QByteArray("T")
                                                    << QByteArray("Start") << QByteArray("go");
        // None of these lines may end section T. If "[broken", which lacks its ], opened a new
        // section, Start would no longer belong to T and the default would come back.
        QTest::newRow("malformed lines break nothing")
            << QByteArray("[T]\n[broken\n=no key\n]\n  \n\x1A\nStart=go\n") << QByteArray("T")
            << QByteArray("Start") << QByteArray("go");
        QTest::newRow("empty file") << QByteArray() << QByteArray("T") << QByteArray("Start")
                                    << QByteArray("DEF");
    }

    void readString() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        TIniFile ini(write(content));
        QCOMPARE(QByteArray::fromStdString(ini.ReadString(section.toStdString(), key.toStdString(), "DEF")),
                 expected);
    }

    // The value is the raw text put after the =. Where isInteger is false the reader must fall
    // back to its default, and the 0 under expected has no effect.
    void readInteger_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("isInteger");
        QTest::addColumn<int>("expected");

        QTest::newRow("25") << QByteArray("25") << true << 25;
        QTest::newRow("-3") << QByteArray("-3") << true << -3;
        QTest::newRow("+5") << QByteArray("+5") << true << 5;
        QTest::newRow("0") << QByteArray("0") << true << 0;
        QTest::newRow("007") << QByteArray("007") << true << 7;
        QTest::newRow("0x7") << QByteArray("0x7") << true << 7;
        QTest::newRow("0X7") << QByteArray("0X7") << true << 7;
        // $ marks hexadecimal, as 0x and a bare x do: 1 x 16 + 15 = 31.
        QTest::newRow("$1F") << QByteArray("$1F") << true << 31;
        QTest::newRow("x1f") << QByteArray("x1f") << true << 31;
        // The sign stands before the prefix: minus hexadecimal 10 is -16.
        QTest::newRow("-$10") << QByteArray("-$10") << true << -16;
        // Removing the quotes leaves " 42". Blanks before the number are skipped, but a blank
        // after it, as in "42 " further down, makes the value no integer.
        QTest::newRow("blanks before, quoted") << QByteArray("\" 42\"") << true << 42;
        QTest::newRow("blanks around, unquoted") << QByteArray("  42  ") << true << 42;
        QTest::newRow("largest") << QByteArray("2147483647") << true << INT_MAX;
        QTest::newRow("smallest") << QByteArray("-2147483648") << true << INT_MIN;
        // Hexadecimal is taken as a 32-bit pattern, so all bits set give -1. Decimal has the range
        // of int instead: 2147483648 is refused although it would fit into 32 bits.
        QTest::newRow("32 hex bits") << QByteArray("$FFFFFFFF") << true << -1;
        QTest::newRow("yes") << QByteArray("yes") << false << 0;
        QTest::newRow("true") << QByteArray("true") << false << 0;
        QTest::newRow("12abc") << QByteArray("12abc") << false << 0;
        QTest::newRow("empty") << QByteArray("") << false << 0;
        QTest::newRow("sign only") << QByteArray("-") << false << 0;
        QTest::newRow("prefix only") << QByteArray("0x") << false << 0;
        QTest::newRow("$ only") << QByteArray("$") << false << 0;
        QTest::newRow("hex digits without prefix") << QByteArray("1F") << false << 0;
        QTest::newRow("blank inside") << QByteArray("4 2") << false << 0;
        QTest::newRow("blank after, quoted") << QByteArray("\"42 \"") << false << 0;
        QTest::newRow("fraction") << QByteArray("1.5") << false << 0;
        QTest::newRow("two signs") << QByteArray("--1") << false << 0;
        QTest::newRow("beyond int") << QByteArray("2147483648") << false << 0;
        QTest::newRow("below int") << QByteArray("-2147483649") << false << 0;
        QTest::newRow("beyond 32 hex bits") << QByteArray("$100000000") << false << 0;
        // The number must be refused, not wrapped round to some value that happens to fit an int.
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999999") << false << 0;
    }

    // Booleans are integers too: the same table decides them.
    void readInteger() {
        QFETCH(QByteArray, value);
        QFETCH(bool, isInteger);
        QFETCH(int, expected);
        TIniFile ini(write("[Browsing]\nStartingSpeed=" + value + "\nAlwaysList=" + value + "\n"));
        // 99 is no row's expected value, so a default that came back cannot pass for a number that
        // was read.
        QCOMPARE(ini.ReadInteger("Browsing", "StartingSpeed", 99), isInteger ? expected : 99);
        // Asking with both defaults tells a parsed value from a fallback: 25 gives true both
        // times, 0 gives false both times, and "yes" gives back whichever default was passed.
        QCOMPARE(ini.ReadBool("Browsing", "AlwaysList", false), isInteger && expected != 0);
        QCOMPARE(ini.ReadBool("Browsing", "AlwaysList", true), !isInteger || expected != 0);
    }

    // A key that is there without an = is treated like a missing one when a number or a boolean is
    // asked for.
    void missingOrValuelessKeyGivesDefaults() {
        TIniFile ini(write("[B]\nNoValue\n"));
        QCOMPARE(ini.ReadInteger("B", "NoValue", 5), 5);
        QCOMPARE(ini.ReadInteger("B", "Missing", 5), 5);
        QCOMPARE(ini.ReadBool("B", "NoValue", true), true);
        QCOMPARE(ini.ReadBool("Missing", "Missing", true), true);
    }

    void readSectionListsKeysInFileOrder() {
        TIniFile ini(write("[Import]\n"
                           "b.jpg=1\n"
                           "  A Folder  \n"
                           ";c.jpg\n"
                           "b.jpg=2\n"
                           "=nameless\n"
                           "D:\\Photos\\x.jpg=\n"
                           "[Other]\n"
                           "x=1\n"
                           "[IMPORT]\n"
                           "later.jpg\n"));
        // Duplicates stay in the list, and a line without = counts as a key, trimmed. The comment
        // and the line with no name before its = are left out, as are the keys of the repeated
        // [IMPORT].
        const std::vector<std::string> expected = {"b.jpg", "A Folder", "b.jpg", "D:\\Photos\\x.jpg"};
        QCOMPARE(ini.ReadSection("import"), expected);
        // The key exists although its line has no =, so existence does not mean that there is a
        // value to read.
        QVERIFY(ini.ValueExists("Import", "a folder"));
        QVERIFY(!ini.ValueExists("Import", "later.jpg"));
        QCOMPARE(ini.ReadSection("Missing"), std::vector<std::string>());
        // A repeated section is listed once, in the spelling of its first header.
        QCOMPARE(ini.ReadSections(), (std::vector<std::string>{"Import", "Other"}));
    }

    void unreadableSourcesReadAsEmpty_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("empty path") << "empty";
#ifdef Q_OS_UNIX
        QTest::newRow("pipe") << "pipe"; // reading it would wait for a writer for ever
#endif
    }

    void unreadableSourcesReadAsEmpty() {
        QFETCH(QString, kind);
        std::string base = QFile::encodeName(dir.path()).toStdString();
        // Stays empty for the "empty" row, which none of the cases below changes.
        std::string path;
        if (kind == "missing") path = base + "/missing.ini";
        if (kind == "folder") path = base;
#ifdef Q_OS_UNIX
        if (kind == "pipe") {
            path = base + "/pipe.ini";
            QCOMPARE(mkfifo(path.c_str(), 0600), 0);
        }
#endif
        // Constructing the reader must neither throw nor wait, whatever the path leads to; the
        // lookups below then find nothing.
        TIniFile ini(path);
        QCOMPARE(ini.ReadString("Texts", "Start", "DEF"), std::string("DEF"));
        QVERIFY(ini.ReadSection("Texts").empty());
    }

    // These must finish: the reader is linear in the file's size.
    void largeFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected");

        QByteArray many;
        // Values count up through all the sections. The last one is 1999 x 100 + 99 = 199999, and
        // the row asks for it, in other letter case, because it lies farthest from the start.
        for (int s = 0; s < 2000; ++s) {
            many += "[S" + QByteArray::number(s) + "]\r\n";
            for (int k = 0; k < 100; ++k)
                many +=
                    "key" + QByteArray::number(k) + " = value " + QByteArray::number(s * 100 + k) + "\r\n";
        }
        QTest::newRow("200000 keys in 2000 sections")
            << many << QByteArray("s1999") << QByteArray("KEY99") << QByteArray("value 199999");
        // 8 << 20 is 8,388,608 bytes. The whole value must come back, so no line length may be cut
        // off at a fixed buffer.
        QByteArray longValue(8 << 20, 'v');
        QTest::newRow("one line of 8 MB") << QByteArray("[T]\nStart=" + longValue + "\nEnd=1")
                                          << QByteArray("T") << QByteArray("Start") << longValue;
        // These stand on both sides of the value. Trimming that moved the rest of the text for
        // each blank removed would take time growing with the square of their number.
        QByteArray blanks(4 << 20, ' ');
        QTest::newRow("4 MB of blanks around a value")
            << QByteArray("[T]\nStart=" + blanks + "go" + blanks + "\n") << QByteArray("T")
            << QByteArray("Start") << QByteArray("go");
        // Each CR ends a line of its own, giving millions of empty lines, after which Start must
        // still belong to T.
        QTest::newRow("4 MB of line ends") << QByteArray("[T]" + QByteArray(4 << 20, '\r') + "Start=go")
                                           << QByteArray("T") << QByteArray("Start") << QByteArray("go");
    }

    void largeFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        TIniFile ini(write(content));
        QCOMPARE(QByteArray::fromStdString(ini.ReadString(section.toStdString(), key.toStdString(), "DEF")),
                 expected);
    }
};

// Makes a main with a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
