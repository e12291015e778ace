// The tables of keys, buttons and wheel turns against what a user reads of them: the README's key
// and mouse tables and --help. No window here: what the window does with each row is tst_commands'.
#include "Bindings.h"
#include "CommandLine.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

QString markdown(const THelpRow& r) {
    return QStringLiteral("| %1 | %2 | %3 |")
        .arg(QString::fromStdString(r.Inputs), QString::fromStdString(r.Normal),
             QString::fromStdString(r.Zoomed));
}

// The body rows of the README's first table after `heading`, its header and rule left out.
QStringList readmeTable(const QString& heading) {
    QFile readme(SORVEL_FIXTURES "/../../README.md");
    if (!readme.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    qsizetype i = lines.indexOf(heading);
    if (i < 0) return {};
    while (i < lines.size() && !lines[i].startsWith('|'))
        ++i;
    QStringList rows;
    for (i += 2; i < lines.size() && lines[i].startsWith('|'); ++i)
        rows << lines[i];
    return rows;
}

} // namespace

class TestBindings : public QObject {
    Q_OBJECT
private slots:
    // Each README row is a help row and each help row is in the README, in any order: a key the
    // README gives another meaning, or one it lacks, fails here with the row that it should read.
    void readmeTables_data() {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("mouse");
        QTest::newRow("keys") << "### Keys" << false;
        QTest::newRow("mouse") << "### Mouse" << true;
    }
    void readmeTables() {
        QFETCH(QString, heading);
        QFETCH(bool, mouse);
        QStringList readme = readmeTable(heading), table;
        QVERIFY2(!readme.isEmpty(), qPrintable("README.md has no table under " + heading));
        for (const THelpRow& r : HelpRows())
            if (r.Mouse == mouse) table << markdown(r);
        QStringList missing, extra;
        for (const QString& row : table)
            if (!readme.contains(row)) missing << row;
        for (const QString& row : readme)
            if (!table.contains(row)) extra << row;
        QVERIFY2(missing.isEmpty() && extra.isEmpty() && readme.size() == table.size(),
                 qPrintable("\nthe README should read:\n" + missing.join('\n') + "\nbut reads:\n" +
                            extra.join('\n')));
    }

    // --help shows every help row as a line of three columns.
    void usageListsEveryRow() {
        const QString usage = QString::fromStdString(UsageText("/p/", ""));
        for (const THelpRow& r : HelpRows()) {
            const QRegularExpression line(
                "\n  " + QRegularExpression::escape(QString::fromStdString(r.Inputs)) + "  +" +
                QRegularExpression::escape(QString::fromStdString(r.Normal)) + "  +" +
                QRegularExpression::escape(QString::fromStdString(r.Zoomed)) + "\n");
            QVERIFY2(usage.contains(line), qPrintable(markdown(r)));
        }
    }

    // Every row is the one its own input finds: a row after another that fits the same input (the
    // same key twice, a wheel turn without a modifier before one with it) would never run. And
    // every input has a name, or it leaves a hole in the README and in --help (a key code that no
    // key press gives, such as a lower-case letter).
    void everyRowRunsAndIsNamed() {
        for (const TMode mode : {TMode::Normal, TMode::Zoomed}) {
            for (const TBinding& row : Bindings(mode)) {
                const QString name = QString::fromStdString(InputName(row.Input));
                QVERIFY2(!name.isEmpty(), row.Help);
                QVERIFY2(FindBinding(mode, row.Input) == &row, qPrintable(name));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestBindings)
#include "tst_bindings.moc"
