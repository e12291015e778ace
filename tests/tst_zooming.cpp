// Zoom and pan geometry of the image control in a 640 x 480 view.
#include "Zooming.h"

#include <QTest>
#include <QWidget>
#include <climits>

namespace {
// The panel is a child of the view and also a member. Declared second, it is destroyed first and
// leaves its parent; in the other order the view would delete a member.
struct Fixture {
    QWidget view;
    toolkit::TPanel image{&view};
    Fixture(QRect bounds) {
        view.resize(640, 480);
        image.SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    }
};
// The same size as Fixture's view. The functions under test get it as an argument, so the two have
// to be kept equal.
const QRect View(0, 0, 640, 480);
} // namespace

class TestZooming : public QObject {
    Q_OBJECT
private slots:
    void zoom_data() {
        // Each row below has to stream its values in the order and with the types of these
        // columns.
        QTest::addColumn<QRect>("before");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("factor");
        QTest::addColumn<QRect>("after");
        // The fitting scale is 640/1600 = 0.4, so x2 gives 1600 * 0.4 * 2 = 1280 wide. The view's
        // centre stays on the picture's centre: 320 - 640 = -320.
        QTest::newRow("x2 from the fitted view")
            << QRect(0, 0, 640, 480) << QSize(1600, 1200) << 2 << QRect(-320, -240, 1280, 960);
        // The point under the view's centre is kept. Across, it lies 320 + 100 = 420 into 1280,
        // which becomes 840 of 2560, so the left edge is 320 - 840 = -520.
        QTest::newRow("x4 after a pan")
            << QRect(-100, -240, 1280, 960) << QSize(1600, 1200) << 4 << QRect(-520, -720, 2560, 1920);
        // Wider than the view: the width rule (s = 640/2000); centred at x2.
        QTest::newRow("wide picture")
            << QRect(0, 0, 640, 480) << QSize(2000, 500) << 2 << QRect(-320, 80, 1280, 320);
        // Taller: the height rule; 300 * 0.8 * 2 = 480 wide.
        QTest::newRow("tall picture")
            << QRect(0, 0, 640, 480) << QSize(300, 600) << 2 << QRect(80, -240, 480, 960);
        // 320 - 481 * 0.5 = 79.5 goes to the even 80.
        QTest::newRow("half to even")
            << QRect(0, 0, 640, 480) << QSize(481, 480) << 1 << QRect(80, 0, 481, 480);
        // 240 - 54613 * 0.5 = -27066.5 goes to the even -27066.
        QTest::newRow("x128, negative half")
            << QRect(0, 0, 640, 480) << QSize(6000, 4000) << 128 << QRect(-40640, -27066, 81920, 54613);
        // Without a picture size there is no scale to work out, so the bounds must stay as they
        // were.
        QTest::newRow("no picture: nothing")
            << QRect(0, 0, 640, 480) << QSize(0, 0) << 2 << QRect(0, 0, 640, 480);
        // The kept point is a share of the control's size, which a width of 0 cannot give.
        QTest::newRow("no control size: nothing")
            << QRect(0, 0, 0, 480) << QSize(100, 100) << 2 << QRect(0, 0, 0, 480);
    }
    void zoom() {
        QFETCH(QRect, before);
        QFETCH(QSize, picture);
        QFETCH(int, factor);
        QFETCH(QRect, after);
        Fixture f(before);
        // The factor travels as an int in the table and is narrowed here; the largest one used,
        // 128, fits in a uint8_t.
        ZoomImage(f.image, picture, View, uint8_t(factor));
        QCOMPARE(f.image.BoundsRect(), after);
    }

    void move_data() {
        QTest::addColumn<QRect>("before");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("delta");
        // The distance really travelled, which differs from delta when an edge or centring
        // decides; the last column is the resulting Left or Top.
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("at");
        QTest::newRow("down within the picture")
            << QRect(-320, -240, 1280, 960) << true << 100 << 100 << -140;
        QTest::newRow("stops at the top edge") << QRect(-320, -40, 1280, 960) << true << 100 << 40 << 0;
        // The lowest position is 480 - 960 = -480. From -440 a step of -100 would reach -540, so
        // only -40 is travelled.
        QTest::newRow("stops at the bottom edge")
            << QRect(-320, -440, 1280, 960) << true << -100 << -40 << -480;
        QTest::newRow("left stops at the right edge")
            << QRect(-600, 0, 1280, 960) << false << -100 << -40 << -640;
        QTest::newRow("right stops at the left edge") << QRect(-30, 0, 1280, 960) << false << 120 << 30 << 0;
        // A picture smaller than the view ignores the step and goes to the middle: (480 - 300) / 2
        // = 90, which is 80 from 10.
        QTest::newRow("smaller is centred") << QRect(0, 10, 640, 300) << true << 100 << 80 << 90;
        // The gap is 640 - 637 = 3, and half of it is taken as 1. The result is +1 although the
        // step was negative.
        QTest::newRow("odd gap rounds down") << QRect(0, 0, 637, 480) << false << -50 << 1 << 1;
        QTest::newRow("centred stays") << QRect(0, 90, 640, 300) << true << -100 << 0 << 90;
        QTest::newRow("exactly as tall ends at 0") << QRect(0, -5, 640, 480) << true << -100 << 5 << 0;
        // A step of 0 still applies the limits: a picture wider than the view may not start at 30,
        // so it returns to 0.
        QTest::newRow("by 0 removes a gap") << QRect(30, 0, 1280, 960) << false << 0 << -30 << 0;
        QTest::newRow("by 0 without gap") << QRect(-30, -30, 1280, 960) << true << 0 << 0 << -30;
        // Steps as large as an int may be stop at the edge; nothing on the way overflows.
        QTest::newRow("the largest step left")
            << QRect(-600, 0, 1280, 960) << false << -INT_MAX << -40 << -640;
        // Adding INT_MIN to -600 in int would overflow, and INT_MIN has no positive counterpart in
        // int either.
        QTest::newRow("the smallest int left")
            << QRect(-600, 0, 1280, 960) << false << INT_MIN << -40 << -640;
        QTest::newRow("the largest step up") << QRect(0, -100, 1280, 960) << true << INT_MAX << 100 << 0;
    }
    void move() {
        QFETCH(QRect, before);
        QFETCH(bool, vertical);
        QFETCH(int, delta);
        QFETCH(int, moved);
        QFETCH(int, at);
        Fixture f(before);
        const int got = vertical ? MoveImageVert(f.image, View, delta) : MoveImageHorz(f.image, View, delta);
        QCOMPARE(got, moved);
        QCOMPARE(vertical ? f.image.Top() : f.image.Left(), at);
        // The other axis must keep its position, even where it would itself be out of limits or
        // off centre.
        QCOMPARE(vertical ? f.image.Left() : f.image.Top(), vertical ? before.x() : before.y());
    }
};

// Creates the application object before the tests run, which the QWidget in each Fixture needs.
QTEST_MAIN(TestZooming)
#include "tst_zooming.moc"
