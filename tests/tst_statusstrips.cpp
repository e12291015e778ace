// Status strips: text, width by the text panel's own font, the tails, showing and hiding.
#include "TestSupport.h"
#include "toolkit/Text.h"

#include <QFontMetrics>

namespace {

int textWidth(TPanel* p, const std::string& text) {
    return QFontMetrics(p->Font()).horizontalAdvance(toolkit::toQString(text));
}

bool shown(const std::array<TPanel*, 5>& strip) {
    for (TPanel* p : strip)
        if (!p->Visible()) return false;
    return true;
}
bool hidden(const std::array<TPanel*, 5>& strip) {
    for (TPanel* p : strip)
        if (p->Visible()) return false;
    return true;
}

} // namespace

class TestStatusStrips : public QObject {
    Q_OBJECT
private slots:
    void growingTails_data() {
        QTest::addColumn<int>("strip");
        QTest::addColumn<int>("left");
        QTest::newRow("A") << int(StripA) << 23;
        QTest::newRow("B") << int(StripB) << 32;
    }
    // Strips A and B grow to the right of a text panel whose left edge never moves.
    void growingTails() {
        QFETCH(int, strip);
        QFETCH(int, left);
        ShownWindow w;
        const auto& p = w->InfoPanels[size_t(strip - StripA)];
        const int panel1 = p[1]->Left();
        for (const std::string text : {"browsing (speed 3)", "x", "caf\xE9 \xD7 2"}) {
            w->ShowInfo(uint8_t(strip), text);
            const int width = textWidth(p[0], text) + 15;
            QCOMPARE(p[0]->Caption(), text);
            QCOMPARE(p[0]->BoundsRect().left(), left);
            QCOMPARE(p[0]->Width(), width);
            QCOMPARE(p[2]->Left(), left + width + 7);
            QCOMPARE(p[3]->Left(), p[2]->Left() + p[2]->Width() + 7);
            QCOMPARE(p[4]->Left(), p[3]->Left() + p[3]->Width() + 7);
            QCOMPARE(p[1]->Left(), panel1);
            QVERIFY(shown(p));
        }
        w->ShowInfo(uint8_t(strip), "");
        QVERIFY(hidden(p));
    }

    // Strip C grows leftwards from beside the menu column, or from the window's right edge.
    void stripCTail() {
        ShownWindow w;
        const auto& p = w->InfoPanels[2];
        const std::string name = "/photos/2004/beach.jpg";
        w->ShowInfo(StripC, name);
        QCOMPARE(p[1]->Left(), 630);
        QCOMPARE(p[0]->Width(), textWidth(p[0], name) + 15);
        QCOMPARE(p[0]->Left(), 630 - p[0]->Width() - 5);
        QCOMPARE(p[2]->Left(), p[0]->Left() - p[2]->Width() - 5);
        QCOMPARE(p[3]->Left(), p[2]->Left() - p[3]->Width() - 5);
        QCOMPARE(p[4]->Left(), p[3]->Left() - p[4]->Width() - 5);
        QCOMPARE(p[0]->Top(), 440);
        QVERIFY(shown(p));

        w->Menu->Show();
        w->ShowInfo(StripC, "");
        w->ShowInfo(StripC, name);
        QCOMPARE(p[1]->Left(), 472);
        QCOMPARE(p[0]->Left(), 472 - p[0]->Width() - 5);
    }

    // The same text changes nothing: a strip hidden by a click stays hidden until another text.
    void sameTextKeepsAClickedStripHidden() {
        ShownWindow w;
        const auto& b = w->InfoPanels[1];
        w->ShowInfo(StripB, "beach");
        QTest::mouseClick(w->InfoB2, Qt::LeftButton);
        QVERIFY(hidden(b));
        QCOMPARE(w->StripText(StripB), std::string("beach"));
        w->ShowInfo(StripB, "beach");
        QVERIFY(hidden(b));
        w->ShowInfo(StripB, "dunes");
        QVERIFY(shown(b));

        w->ShowInfo(StripA, "manual browsing");
        QTest::mouseClick(w->InfoA1, Qt::LeftButton);
        QVERIFY(hidden(w->InfoPanels[0]));
        w->InfoCclick(); // on a hidden strip: nothing to undo, nothing raised
        QVERIFY(hidden(w->InfoPanels[2]));
    }

    // While pictures are queued strip A carries the still-loading suffix, once.
    void stillLoadingSuffix() {
        ShownWindow w;
        const auto& a = w->InfoPanels[0];
        w->ShowInfo(StripA, ""); // empty on empty: nothing, even while loading
        w->Queue->Push("/p/a.jpg");
        w->ShowInfo(StripA, "");
        QVERIFY(hidden(a));

        w->ShowInfo(StripA, "manual browsing");
        QCOMPARE(w->StripText(StripA), std::string("manual browsing - still loading"));
        QCOMPARE(a[0]->Width(), textWidth(a[0], "manual browsing - still loading") + 15);
        // The caption holds the suffix, so the same text lays the strip out and shows it again.
        w->InfoAclick();
        w->ShowInfo(StripA, "manual browsing");
        QVERIFY(shown(a));
        w->ShowInfo(StripA, "zoom x2 - still loading");
        QCOMPARE(w->StripText(StripA), std::string("zoom x2 - still loading"));
        w->ShowInfo(StripA, "");
        QCOMPARE(w->StripText(StripA), std::string("still loading"));
        QVERIFY(shown(a));

        w->Queue->Pop();
        w->ShowInfo(StripA, "manual browsing");
        QCOMPARE(w->StripText(StripA), std::string("manual browsing"));
        w->Settings.StillLoads = "loading";
        w->Queue->Push("/p/b.jpg");
        w->ShowInfo(StripA, "browsing (speed 3)");
        QCOMPARE(w->StripText(StripA), std::string("browsing (speed 3) - loading"));
    }

    // The strip joins a text and the still-loading suffix, each read in its own encoding.
    void suffixInAnotherEncoding_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("suffix");
        QTest::addColumn<QString>("shown");
        const QString zoomLoads = QString::fromUtf8("zoom \u00D72 - l\u00E4dt noch");
        QTest::newRow("built-in zoom, UTF-8 suffix") << QByteArray("zoom \xD7%d")
                                                     << QByteArray("l\xC3\xA4"
                                                                   "dt noch")
                                                     << zoomLoads;
        QTest::newRow("UTF-8 zoom, Windows-1252 suffix") << QByteArray("zoom \xC3\x97%d")
                                                         << QByteArray("l\xE4"
                                                                       "dt noch")
                                                         << zoomLoads;
        QTest::newRow("both Windows-1252") << QByteArray("zoom \xD7%d")
                                           << QByteArray("l\xE4"
                                                         "dt noch")
                                           << zoomLoads;
        QTest::newRow("both UTF-8") << QByteArray("zoom \xC3\x97%d")
                                    << QByteArray("l\xC3\xA4"
                                                  "dt noch")
                                    << zoomLoads;
    }
    void suffixInAnotherEncoding() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, suffix);
        QFETCH(QString, shown);
        ShownWindow w;
        w->Settings.StillLoads = suffix.toStdString();
        w->Queue->Push("/p/a.jpg");
        const std::string zoom = TMF::FormatText(text.toStdString(), 2);
        w->ShowInfo(StripA, zoom);
        QCOMPARE(toolkit::toQString(w->StripText(StripA)), shown);
        // The joined caption given again (as zoom mode gives back what it saved) gains no second suffix.
        w->ShowInfo(StripA, w->StripText(StripA));
        QCOMPARE(toolkit::toQString(w->StripText(StripA)), shown);
    }
};

QTEST_MAIN(TestStatusStrips)
#include "tst_statusstrips.moc"
