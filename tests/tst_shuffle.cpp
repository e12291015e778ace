// The shuffled show: the order itself (every picture once, steps back, pictures added later,
// pictures shown out of turn), and the window going through it.
#include "PictureHelpers.h"
#include "Shuffle.h"
#include "TestSupport.h"
#include "ThumbnailList.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <climits>
#include <numeric>

using Indices = std::vector<int>;
Q_DECLARE_METATYPE(Indices)

namespace {
QByteArray listed(const Indices& v) {
    QByteArray out;
    for (int i : v)
        out += QByteArray::number(i) + ' ';
    return out;
}
} // namespace

namespace QTest {
template <> inline char* toString(const Indices& v) {
    return qstrdup(listed(v).constData());
}
} // namespace QTest

namespace {

Indices operator+(Indices a, const Indices& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TShuffle withPictures(int n, uint64_t seed) {
    TShuffle order(seed);
    for (int i = 0; i < n; ++i)
        order.Add();
    return order;
}

// Steps forward until the order ends; what each step showed.
Indices forward(TShuffle& order, int steps = INT_MAX) {
    Indices shown;
    for (int next; steps-- > 0 && (next = order.Next()) >= 0;) {
        order.Show(next);
        shown.push_back(next);
    }
    return shown;
}

bool isPermutation(Indices v, int n) {
    std::sort(v.begin(), v.end());
    Indices all(static_cast<size_t>(n), 0);
    std::iota(all.begin(), all.end(), 0);
    return v == all;
}

// A window over `n` solid pictures, all loaded, with Shuffle on and the given settings, not started.
struct ShuffledWindow {
    ShownWindow w{nullptr};
    ShuffledWindow(int n, const QByteArray& settings, bool waitForAll = true) {
        const QString folder = QString::fromStdString(w.FolderPath()) + "pics";
        QDir().mkpath(folder);
        for (int i = 0; i < n; ++i) {
            QFile f(folder + QString("/p%1.jpg").arg(i, 2, 10, QChar('0')));
            if (f.open(QIODevice::WriteOnly)) f.write(testpics::jpeg(testpics::solid(16, 12, Qt::gray)));
        }
        QFile ini(QString::fromStdString(w.FolderPath() + "Sorvel.ini"));
        if (ini.open(QIODevice::WriteOnly)) ini.write("[Browsing]\nShuffle=1\n" + settings);
        ini.close();
        w.Show({folder.toStdString()});
        if (waitForAll) QTRY_COMPARE(w->List->Count(), n);
        w->MNinfoClick(); // file names in strip C: which picture is on screen
    }
    TMF* operator->() const { return w.W.get(); }
    // The row on screen, after checking that the strip's selection is that row.
    int shown() const {
        if (!onScreen(w.W.get())) return -3;
        const int row = w->List->ItemIndex();
        const std::string name = w->StripText(StripC);
        return row >= 0 && name == w->List->Thumbnails()->Items(row)->Filename() ? row : -2;
    }
};

} // namespace

class TestShuffle : public QObject {
    Q_OBJECT
private slots:
    // Every picture once, then the end; the same seed gives the same order, other seeds others.
    void everyPictureOnce() {
        std::vector<Indices> orders;
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            TShuffle order = withPictures(8, seed);
            QCOMPARE(order.Previous(), -1);
            const Indices shown = forward(order);
            QVERIFY2(isPermutation(shown, 8), listed(shown).constData());
            QCOMPARE(order.Next(), -1);
            TShuffle again = withPictures(8, seed);
            QCOMPARE(forward(again), shown);
            orders.push_back(shown);
        }
        std::sort(orders.begin(), orders.end());
        QVERIFY(std::unique(orders.begin(), orders.end()) - orders.begin() >= 18);
    }

    // No place is favoured: over many seeds each picture comes first about as often as any other.
    void noPlaceFavoured() {
        std::array<int, 4> first{};
        for (uint64_t seed = 0; seed < 4000; ++seed)
            ++first[size_t(withPictures(4, seed).Next())];
        for (int n : first)
            QVERIFY2(n > 850 && n < 1150, qPrintable(QString::number(n)));
    }

    // A step back retraces the order to its first picture, and forward again goes the same way.
    void backRetraces() {
        TShuffle order = withPictures(6, 7);
        const Indices ahead = forward(order, 4);
        Indices back;
        for (int previous; (previous = order.Previous()) >= 0;) {
            order.Show(previous);
            back.push_back(previous);
        }
        QCOMPARE(back, Indices(ahead.rbegin() + 1, ahead.rend()));
        const Indices again = forward(order);
        QCOMPARE(Indices(again.begin(), again.begin() + 3), Indices(ahead.begin() + 1, ahead.end()));
        QVERIFY(isPermutation(Indices{ahead.front()} + again, 6));
    }

    // Pictures added later go among those not yet shown, also while the show stands some steps back.
    void addedLater_data() {
        QTest::addColumn<int>("stepsBack");
        QTest::newRow("at the furthest picture") << 0;
        QTest::newRow("two steps back") << 2;
    }
    void addedLater() {
        QFETCH(int, stepsBack);
        for (uint64_t seed = 1; seed <= 10; ++seed) {
            TShuffle order = withPictures(5, seed);
            const Indices first = forward(order, 3);
            for (int i = 0; i < stepsBack; ++i)
                order.Show(order.Previous());
            for (int i = 0; i < 4; ++i)
                order.Add();
            const Indices rest = forward(order);
            // The pictures stepped back over come again first, in their order; then the six never shown.
            QCOMPARE(Indices(rest.begin(), rest.begin() + stepsBack),
                     Indices(first.end() - stepsBack, first.end()));
            QVERIFY2(isPermutation(first + Indices(rest.begin() + stepsBack, rest.end()), 9),
                     listed(rest).constData());
        }
    }

    // A picture shown out of turn: one not yet shown comes in between and skips none; one already
    // shown puts the show back there, as steps back would.
    void shownOutOfTurn() {
        TShuffle order = withPictures(6, 3);
        const Indices first = forward(order, 2);
        const int later = order.At(4);
        order.Show(later);
        QCOMPARE(order.Previous(), first[1]);
        Indices all = first + Indices{later} + forward(order);
        QVERIFY2(isPermutation(all, 6), listed(all).constData());
        order.Show(first[0]);
        QCOMPARE(order.Position(), 0);
        QCOMPARE(order.Next(), first[1]);
    }

    // The window: a step forward shows the next of the order, the strip's selection with it;
    // "browsing finished" after the last; back retraces; the chords go to the order's ends.
    void shuffledShow() {
        ShuffledWindow w(6, "AlwaysList=1\nStartingSpeed=3\n");
        w->ShowOrder = TShuffle(11);
        TShuffle expected = withPictures(6, 11);
        const Indices order = forward(expected);
        QVERIFY(order != Indices({0, 1, 2, 3, 4, 5}));

        w->SLstart->Click();
        Indices shown{w.shown()};
        for (int i = 1; i < 6; ++i) {
            w->DoTimer();
            shown.push_back(w.shown());
        }
        QCOMPARE(shown, order);
        w->DoTimer();
        QCOMPARE(w.shown(), order.back());
        QCOMPARE(w->StripText(StripB), std::string("browsing finished"));
        QCOMPARE(int(w->CurSpeed), 0);

        Indices back;
        for (int i = 0; i < 6; ++i) {
            w->BackTimer();
            back.push_back(w.shown());
        }
        QCOMPARE(back, Indices({order[4], order[3], order[2], order[1], order[0], order[0]}));

        // Hold the middle button, click right: the last of the order, then the end.
        w->ImageMouseUp(Qt::RightButton, Qt::MiddleButton);
        QCOMPARE(w.shown(), order.back());
        w->ImageMouseUp(Qt::LeftButton, Qt::MiddleButton);
        QCOMPARE(w.shown(), order.front());
    }

    // Pictures still loading when the show begins join it: each is shown once, none twice.
    void loadedDuringTheShow() {
        ShuffledWindow w(12, "Preloaded=0\nStartingSpeed=0\n", false);
        QVERIFY(!w->Queue->IsEmpty());
        Indices shown{w.shown()};
        while (shown.size() < 12) {
            w->DoTimer();
            if (w.shown() != shown.back())
                shown.push_back(w.shown());
            else // every picture loaded so far has been shown: the next one to load comes next
                QTRY_VERIFY_WITH_TIMEOUT(w->List->Count() > int(shown.size()), 10000);
        }
        QVERIFY2(isPermutation(shown, 12), listed(shown).constData());
        w->DoTimer();
        QCOMPARE(w->StripText(StripB), std::string("browsing finished"));
    }
};

QTEST_MAIN(TestShuffle)
#include "tst_shuffle.moc"
