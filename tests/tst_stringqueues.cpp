// The picture queue and the music ring, driven by small scripts of operations.
#include "StringQueues.h"

#include <QStringList>
#include <QTest>

namespace {

// A script is a list of steps: "+x" adds x ("+" alone adds the empty string), "-" takes one string
// out, "?" asks IsEmpty. The result lists what each "-" gave (quoted) and what each "?" answered.
template <class Container, class Add, class Take> QString run(const QString& script, Add add, Take take) {
    Container c;
    QStringList out;
    for (const QString& step : script.split(' ', Qt::SkipEmptyParts)) {
        if (step.startsWith('+'))
            add(c, step.mid(1).toStdString());
        else if (step == "-")
            out << "'" + QString::fromStdString(take(c)) + "'";
        else if (step == "?")
            out << (c.IsEmpty() ? "empty" : "full");
    }
    return out.join(' ');
}

} // namespace

class TestStringQueues : public QObject {
    Q_OBJECT
private slots:
    void queue_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new queue") << "? -"
                                   << "empty ''";
        QTest::newRow("first in, first out") << "+a +b +c - - - ?"
                                             << "'a' 'b' 'c' empty";
        QTest::newRow("pop on empty stays empty") << "+a - - ? - ?"
                                                  << "'a' '' empty '' empty";
        QTest::newRow("refill after emptying") << "+a - +b ? - ?"
                                               << "'a' full 'b' empty";
        QTest::newRow("interleaved") << "+a +b - +c - - -"
                                     << "'a' 'b' 'c' ''";
        QTest::newRow("empty string is a string") << "+ ? - ?"
                                                  << "full '' empty";
    }
    void queue() {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QString got = run<TSQueue>(
            script, [](TSQueue& q, const std::string& s) { q.Push(s); }, [](TSQueue& q) { return q.Pop(); });
        QCOMPARE(got, expected);
    }

    void ring_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new ring") << "? -"
                                  << "empty ''";
        QTest::newRow("one string every time") << "+a - - - ?"
                                               << "'a' 'a' 'a' full";
        QTest::newRow("wraps to the first") << "+a +b +c - - - -"
                                            << "'a' 'b' 'c' 'a'";
        QTest::newRow("add after a full turn") << "+a - +b - -"
                                               << "'a' 'a' 'b'";
        QTest::newRow("add keeps the cursor") << "+a +b - +c - - -"
                                              << "'a' 'b' 'c' 'a'";
        QTest::newRow("first add sets the cursor") << "? +x ? -"
                                                   << "empty full 'x'";
    }
    void ring() {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QString got = run<TSRoundel>(
            script, [](TSRoundel& r, const std::string& s) { r.Add(s); },
            [](TSRoundel& r) { return r.Next(); });
        QCOMPARE(got, expected);
    }

    // Strings are held by value: bytes of any kind survive, and the caller's copy is independent.
    void bytesByValue() {
        TSQueue q;
        std::string s("a\0\xE9", 3);
        q.Push(s);
        s[0] = 'z';
        QCOMPARE(q.Pop(), std::string("a\0\xE9", 3));
    }

    // Many strings: each operation is constant time, and freeing a long container must not recurse.
    void manyStrings() {
        TSQueue q;
        TSRoundel r;
        for (int i = 0; i < 200000; ++i) {
            q.Push(std::to_string(i));
            r.Add(std::to_string(i));
        }
        for (int i = 0; i < 100000; ++i)
            QCOMPARE(q.Pop(), std::to_string(i));
        QCOMPARE(r.Next(), std::string("0"));
    }
};

QTEST_APPLESS_MAIN(TestStringQueues)
#include "tst_stringqueues.moc"
