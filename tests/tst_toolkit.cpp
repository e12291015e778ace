// The platform layer's rules that the viewer relies on: timers, the error box and the heap.
#include "TestSupport.h"
#include "engine/Heap.h"
#include "toolkit/Controls.h"
#include "toolkit/Exception.h"
#include "toolkit/Keys.h"
#include "toolkit/Text.h"
#include "toolkit/Timer.h"

#include <QMouseEvent>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace toolkit;

class TestToolkit : public QObject {
    Q_OBJECT
private slots:
    void zeroIntervalNeverFires() {
        TTimer t(nullptr, 0, true);
        int ticks = 0;
        t.OnTimer = [&] { ++ticks; };
        QVERIFY(!t.Active());
        QTest::qWait(60);
        QCOMPARE(ticks, 0);
        t.SetInterval(10);
        QTRY_VERIFY(ticks > 0);
        t.SetInterval(0);
        QVERIFY(!t.Active());
        QVERIFY(t.Enabled());
    }

    // A decode's buffer goes back to the system when it is freed, even after a larger one was
    // freed before it: glibc would otherwise serve it from the heap and keep it there, freed.
    void largeBuffersGoBack() {
#ifdef __GLIBC__
        engine::setUpHeap(); // glibc's heap here: this test does not link jemalloc
        const long before = long(mallinfo2().fordblks);
        QByteArray(16 << 20, 'a'); // made and freed
        {
            QByteArray buffer(8 << 20, 'b');
            static QByteArray after; // a small allocation that outlives it
            after = QByteArray(100, 'c');
        }
        QVERIFY2(long(mallinfo2().fordblks) - before < (1 << 20),
                 qPrintable(QString("%1 bytes kept free").arg(long(mallinfo2().fordblks) - before)));
#else
        QSKIP("glibc's heap only");
#endif
    }

    // Writing what the timer already has lets the running period go on; a new value restarts it.
    void samePeriodGoesOn() {
        TTimer t(nullptr, 10000, true);
        QTest::qWait(300);
        const int before = t.RemainingTime();
        QVERIFY(before < 9800);
        t.SetInterval(10000);
        t.SetEnabled(true);
        QVERIFY(t.RemainingTime() <= before);
        t.SetInterval(20000);
        QVERIFY(t.RemainingTime() > 19000);
        t.SetEnabled(false);
        QVERIFY(!t.Active());
        QCOMPARE(t.Interval(), 20000);
        t.SetEnabled(true);
        QVERIFY(t.RemainingTime() > 19000);
    }

    void errorBoxText_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("letter") << QByteArray("Can't load MPEG library")
                                << QByteArray("Can't load MPEG library.");
        QTest::newRow("full stop") << QByteArray("Invalid format.") << QByteArray("Invalid format.");
        QTest::newRow("digit") << QByteArray("error 9") << QByteArray("error 9.");
        QTest::newRow("closing bracket") << QByteArray("bad (x)") << QByteArray("bad (x)");
        QTest::newRow("exclamation") << QByteArray("Stop!") << QByteArray("Stop!");
        QTest::newRow("comma") << QByteArray("a,") << QByteArray("a,");
        QTest::newRow("slash sorts after the full stop") << QByteArray("dir/") << QByteArray("dir/.");
        QTest::newRow("8-bit character") << QByteArray("caf\xE9") << QByteArray("caf\xE9.");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void errorBoxText() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(toolkit::errorBoxText(message.toStdString())), shown);
    }

    // An error ends the handler that raised it and reaches the error box; events go on.
    void errorsReachTheBoxAndEventsGoOn() {
        ErrorRecorder box;
        TTimer t(nullptr, 5, true);
        int ticks = 0;
        t.OnTimer = [&] {
            ++ticks;
            throw Exception("Could not load image");
        };
        QTRY_VERIFY(ticks >= 2);
        t.SetEnabled(false);
        QCOMPARE(box.Messages.front(), std::string("Could not load image."));

        QWidget parent;
        parent.resize(100, 100);
        TPanel panel(&parent);
        panel.SetBounds(10, 10, 50, 20);
        bool after = false;
        panel.OnClick = [&] {
            throw Exception("MPEG library not loaded");
            after = true;
        };
        parent.show();
        QTest::mouseClick(&panel, Qt::LeftButton);
        QCOMPARE(box.Messages.back(), std::string("MPEG library not loaded."));
        QVERIFY(!after);
        QTest::mouseClick(&panel, Qt::RightButton); // only the left button clicks
        QCOMPARE(box.Messages.size(), size_t(ticks) + 1);
    }

    void anchors() {
        QWidget parent;
        parent.resize(640, 480);
        TPanel right(&parent), stretched(&parent), corner(&parent), plain(&parent);
        right.SetBounds(500, 0, 15, 480);
        right.SetAnchors(akTop | akRight | akBottom);
        corner.SetBounds(472, 440, 57, 14);
        corner.SetAnchors(akRight | akBottom);
        plain.SetBounds(23, 16, 153, 17);
        parent.show(); // a hidden widget is told of its new size only when shown
        parent.resize(1000, 700);
        QCOMPARE(right.BoundsRect(), QRect(860, 0, 15, 700));
        QCOMPARE(corner.BoundsRect(), QRect(832, 660, 57, 14));
        QCOMPARE(plain.BoundsRect(), QRect(23, 16, 153, 17));
        // A control moved by code keeps its new distances.
        corner.SetLeft(900);
        parent.resize(640, 480);
        QCOMPARE(corner.BoundsRect(), QRect(540, 440, 57, 14));
    }

    // Texts are drawn from UTF-8, or from Windows-1252 when the bytes are not UTF-8.
    void textBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9") << QString::fromUtf8("caf\xC3\xA9");
        QTest::newRow("Windows-1252") << QByteArray("caf\xE9") << QString::fromUtf8("caf\xC3\xA9");
        QTest::newRow("multiplication sign")
            << QByteArray("zoom \xD7%d") << QString::fromUtf8("zoom \xC3\x97%d");
        QTest::newRow("euro and quotes")
            << QByteArray("\x80\x93") << QString::fromUtf8("\xE2\x82\xAC\xE2\x80\x9C");
        QTest::newRow("overlong is not UTF-8")
            << QByteArray("\xC0\xAF") << QString::fromUtf8("\xC3\x80\xC2\xAF");
        QTest::newRow("cut sequence")
            << QByteArray("a\xE2\x82") << QString::fromUtf8("a\xC3\xA2\xE2\x80\x9A");
    }
    void textBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(toolkit::toQString(bytes.toStdString()), text);
    }

    void virtualKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("vk");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0 << int(VK_ESCAPE);
        QTest::newRow("Shift+D is D") << int(Qt::Key_D) << int(Qt::ShiftModifier) << int('D');
        QTest::newRow("main digit") << int(Qt::Key_7) << 0 << int('7');
        QTest::newRow("keypad digit") << int(Qt::Key_7) << int(Qt::KeypadModifier) << int(VK_NUMPAD0 + 7);
        QTest::newRow("keypad plus") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << int(VK_ADD);
        QTest::newRow("main plus") << int(Qt::Key_Plus) << 0 << int(VK_OEM_PLUS);
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << int(VK_SUBTRACT);
        QTest::newRow("main minus") << int(Qt::Key_Minus) << 0 << int(VK_OEM_MINUS);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << int(VK_BACK);
    }
    void virtualKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, vk);
        QKeyEvent e(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(virtualKey(e), vk);
    }
};

QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
