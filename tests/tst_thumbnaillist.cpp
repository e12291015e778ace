// TThumbnailList: how a cell is drawn (colours, picture fitted without enlarging, caption,
// focus), the vertical, grid and horizontal layouts, and pictures loaded from files on demand.
#include "PictureHelpers.h"
#include "TestSupport.h"
#include "ThumbnailList.h"
#include "Tunables.h"
#include "toolkit/Text.h"

#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <sstream>

using namespace testpics;

namespace {

// A strip with a decode queue of its own, as the window hands its strip the window's queue.
struct OwnQueue {
    engine::DecodeQueue Queue{DecodeWorkers};
};
struct Strip : OwnQueue, TThumbnailList {
    explicit Strip(QWidget* parent = nullptr) : TThumbnailList(parent, &Queue) {}
};

const QColor Fill(188, 188, 226);
const QColor Ink(35, 43, 131);
const QRect Cell(0, 0, 120, 84); // inner area 116 x 80 at (2, 2)

void makeList(TThumbnailList& list) {
    list.SetColor(Fill);
    list.SetFontColor(Ink);
    list.SetBorder(false);
}

void loadPicture(TIPicture* p, const QImage& image) {
    std::istringstream in(jpeg(image).toStdString());
    p->LoadFromStream(&in);
}

// The cell as drawn once the workers have decoded its picture.
QImage drawCell(TThumbnailList& list, int index, unsigned state = 0) {
    QImage image(Cell.size(), QImage::Format_RGB32);
    for (int pass = 0; pass < 2; ++pass) {
        image.fill(Qt::black);
        QPainter p(&image);
        list.DrawItem(p, index, Cell, state);
        p.end();
        if (pass == 0 && !QTest::qWaitFor([&] { return list.Decodes()->Idle(); }, 10000)) return {};
    }
    return image;
}

// The widget as shown once the workers have decoded every picture it drew.
QImage grabSettled(QWidget& widget, TThumbnailList& list) {
    widget.grab();
    if (!QTest::qWaitFor([&] { return list.Decodes()->Idle(); }, 10000)) return {};
    return widget.grab().toImage();
}

// A shown strip 120 x 300 (in a window `windowHeight` high) of 30 cells 60 high, its pictures
// `picture` large; its first five rows drawn, so that two decodes run and three wait.
struct StripOfThirty {
    QWidget Window;
    Strip List{&Window};
    explicit StripOfThirty(QSize picture, int windowHeight = 300) {
        Window.resize(120, windowHeight);
        makeList(List);
        List.SetBounds(0, 0, 120, 300);
        List.SetThumbnailSize(60);
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        for (int i = 0; i < 30; ++i)
            loadPicture(List.Thumbnails()->Add()->Picture(),
                        solid(picture.width(), picture.height(), i % 2 ? Qt::blue : Qt::red));
        List.doItemsLayout();
        List.viewport()->repaint();
        QCOMPARE(List.Decodes()->Running(), 2);
        QCOMPARE(List.Decodes()->Waiting(), 3);
    }
    bool Decoded(int row) const {
        return !List.Thumbnails()->Items(row)->Picture()->Decoder()->CachedBitmap().isNull();
    }
};

} // namespace

class TestThumbnailList : public QObject {
    Q_OBJECT

private slots:
    void fitting_data();
    void fitting();
    void captionAtTheBottomElided();
    void controlCharactersInCaption_data();
    void controlCharactersInCaption();
    void coloursAndFocus();
    void rowsWithoutThumbnail();
    void horizontalLayout();
    void horizontalStripSettles();
    void gridColumnsFollowWidth();
    void bufferedFileThumbnails();
    void rendersAStrip();
    void theWindowsStrip();
    void cellDrawnEmptyThenWithItsPicture();
    void cellScrolledAwayIsNotDecoded();
    void scrolledWhileALayoutIsPending();
    void freeingWhileDecoding();
};

void TestThumbnailList::fitting_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("drawn");
    QTest::newRow("400x300: scaled down to the height") << QSize(400, 300) << QRect(7, 2, 106, 80);
    QTest::newRow("50x40: never enlarged, centred") << QSize(50, 40) << QRect(35, 22, 50, 40);
    QTest::newRow("twice the area: height H, width fw/2") << QSize(232, 160) << QRect(2, 2, 116, 80);
    QTest::newRow("wide: scaled down to the width") << QSize(464, 100) << QRect(2, 29, 116, 25);
}

void TestThumbnailList::fitting() {
    QFETCH(QSize, picture);
    QFETCH(QRect, drawn);
    Strip list;
    makeList(list);
    list.SetShowCaption(false);
    loadPicture(list.Thumbnails()->Add()->Picture(), solid(picture.width(), picture.height(), Qt::red));
    const QImage image = drawCell(list, 0);

    for (QPoint inside : {drawn.topLeft(), drawn.bottomRight(), drawn.center()})
        QVERIFY2(near(image.pixel(inside), Qt::red),
                 qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
    for (QPoint outside : {drawn.topLeft() - QPoint(1, 1), drawn.bottomRight() + QPoint(1, 1)})
        QCOMPARE(image.pixelColor(outside), Fill);
}

void TestThumbnailList::captionAtTheBottomElided() {
    Strip list;
    makeList(list);
    TThumbnail* t = list.Thumbnails()->Add();
    loadPicture(t->Picture(), solid(400, 300, Qt::red));
    t->SetCaption("a caption far too long for a cell only a hundred and twenty pixels wide");
    const QImage image = drawCell(list, 0);

    const int textHeight = QFontMetrics(list.font()).height();
    const QRect picture = TThumbnailList::FitRect(400, 300, QRect(2, 2, 116, 80 - textHeight));
    QCOMPARE(picture.bottom(), 81 - textHeight);
    QVERIFY(near(image.pixel(picture.center().x(), picture.bottom()), Qt::red));
    QCOMPARE(image.pixelColor(picture.center().x(), picture.bottom() + 1), Fill);

    // One line of ink at the bottom of the cell, none above it.
    int inkTop = image.height(), inkRows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixel(x, y), Ink, 60)) {
                inkTop = std::min(inkTop, y);
                ++inkRows;
                break;
            }
    QVERIFY(inkRows > 0);
    QVERIFY(inkTop >= 82 - textHeight);
    const QString shown =
        QFontMetrics(list.font()).elidedText(toolkit::toQString(t->Caption()), Qt::ElideRight, 116);
    QVERIFY(shown.endsWith(QChar(0x2026)));
}

// A control character in a caption is drawn as a space, so a name that fits is not cut at it.
void TestThumbnailList::controlCharactersInCaption_data() {
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QByteArray>("drawnAs");
    // Drawn with its tab stop, the tab alone would take 80 pixels.
    QTest::newRow("tab") << QByteArray("tab\there we go") << QByteArray("tab here we go");
    QTest::newRow("line break") << QByteArray("line\nbreak") << QByteArray("line break");
    QTest::newRow("C1 control") << QByteArray("next\xC2\x85line") << QByteArray("next line");
}

void TestThumbnailList::controlCharactersInCaption() {
    QFETCH(QByteArray, caption);
    QFETCH(QByteArray, drawnAs);
    Strip list;
    makeList(list);
    list.Thumbnails()->Add()->SetCaption(caption.toStdString());
    list.Thumbnails()->Add()->SetCaption(drawnAs.toStdString());
    QCOMPARE(drawCell(list, 0), drawCell(list, 1));
}

void TestThumbnailList::coloursAndFocus() {
    Strip list;
    makeList(list);
    loadPicture(list.Thumbnails()->Add()->Picture(), solid(400, 300, Qt::red));
    const QPoint background(4, 40); // beside the picture

    QCOMPARE(drawCell(list, 0, toolkit::odSelected).pixelColor(background), Fill); // selection not shown
    list.SetShowSelection(true);
    QCOMPARE(drawCell(list, 0, toolkit::odSelected).pixelColor(background),
             list.palette().color(QPalette::Highlight));
    QCOMPARE(drawCell(list, 0).pixelColor(background), Fill);

    QVERIFY(drawCell(list, 0, toolkit::odFocused) != drawCell(list, 0));
}

void TestThumbnailList::rowsWithoutThumbnail() {
    Strip list;
    makeList(list);
    list.Thumbnails()->Add()->SetCaption("caption");
    // A row past the thumbnails: background only.
    const QImage image = drawCell(list, 3);
    for (QPoint at : {QPoint(0, 0), QPoint(60, 42), QPoint(60, 80)})
        QCOMPARE(image.pixelColor(at), Fill);
    // A negative row draws nothing at all.
    QImage untouched(Cell.size(), QImage::Format_RGB32);
    untouched.fill(Qt::black);
    QCOMPARE(drawCell(list, -1, toolkit::odFocused), untouched);
}

void TestThumbnailList::horizontalLayout() {
    Strip list;
    makeList(list);
    list.resize(350, 120);
    list.SetThumbnailSize(100);
    for (int i = 0; i < 4; ++i)
        list.Thumbnails()->Add();
    list.SetOrientation(toHorizontal);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    const int scrollBar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    const int border = list.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &list);
    QCOMPARE(list.ItemHeight(), 120 - scrollBar - 4 * border);
    QCOMPARE(list.Columns(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(list.ItemRect(i).topLeft(), QPoint(100 * i, 0));
    QTRY_VERIFY(list.horizontalScrollBar()->maximum() > 0);

    list.resize(300, 150);
    QCOMPARE(list.ColumnWidth(), 100);
    QCOMPARE(list.ItemHeight(), 150 - scrollBar - 4 * border);
    QCOMPARE(list.ItemRect(1).topLeft(), QPoint(100, 0));
}

// A layout that shows the scroll bar resizes the viewport, which lays the list out again: the
// width rules must come to rest instead of switching the scroll bar on and off for ever.
void TestThumbnailList::horizontalStripSettles() {
    QWidget window;
    window.resize(400, 260);
    Strip list(&window);
    makeList(list);
    list.SetBounds(0, 0, 400, 120);
    list.SetThumbnailSize(100);
    for (int i = 0; i < 6; ++i)
        list.Thumbnails()->Add();
    list.SetOrientation(toHorizontal);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    QTRY_VERIFY(list.horizontalScrollBar()->isVisible());
    QCOMPARE(list.ColumnWidth(), 100);
    QCOMPARE(list.ItemRect(5).left() - list.ItemRect(0).left(), 500);
}

void TestThumbnailList::gridColumnsFollowWidth() {
    Strip list;
    makeList(list);
    list.resize(200, 300);
    list.SetThumbnailSize(100);
    list.SetColumns(2);
    for (int i = 0; i < 6; ++i)
        list.Thumbnails()->Add();
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.Columns(), 2);
    list.resize(350, 300);
    QCOMPARE(list.Columns(), 3);
    list.resize(90, 300);
    QCOMPARE(list.Columns(), 3); // 90 div 100 is 0: the count stays
    list.SyncItems();
    QCOMPARE(list.ColumnWidth(), 100); // the cell size, set again by every sync
    QCOMPARE(list.ItemRect(1).topLeft(), QPoint(0, 100));
}

void TestThumbnailList::bufferedFileThumbnails() {
    QTemporaryDir dir;
    const std::string good = writeFileIn(dir, "good.jpg", jpeg(solid(200, 150, Qt::red)));
    const std::string bad = writeFileIn(dir, "bad.jpg", QByteArray("no picture here"));

    Strip list;
    makeList(list);
    list.resize(120, 300);
    list.SetThumbnailSize(100);
    TThumbnail* fromFile = list.Thumbnails()->Add();
    fromFile->SetFilename(good);
    fromFile->SetSource(tsFile);
    TThumbnail* unreadable = list.Thumbnails()->Add();
    unreadable->SetFilename(bad);
    unreadable->SetSource(tsFile);
    TThumbnail* given = list.Thumbnails()->Add();
    given->SetFilename(good); // tsPicture: never loaded by the list
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QImage shot = grabSettled(list, list);
    QVERIFY(!fromFile->Picture()->Empty());
    QVERIFY(near(shot.pixel(list.ItemRect(0).center() - QPoint(0, 8)), Qt::red));
    QVERIFY(unreadable->Picture()->Empty());
    QVERIFY(given->Picture()->Empty());

    // Later paints use the loaded picture: the file is no longer needed.
    std::filesystem::remove(good);
    shot = list.grab().toImage();
    QVERIFY(near(shot.pixel(list.ItemRect(0).center() - QPoint(0, 8)), Qt::red));

    // Off, nothing is loaded.
    list.Buffered = false;
    TThumbnail* late = list.Thumbnails()->Add();
    late->SetFilename(bad);
    late->SetSource(tsFile);
    list.grab();
    QVERIFY(late->Picture()->Empty());
}

void TestThumbnailList::rendersAStrip() {
    QWidget window;
    window.resize(240, 480);
    Strip list(&window);
    makeList(list);
    list.SetBounds(120, 0, 120, 480);
    list.SetThumbnailSize(100);
    list.SetShowSelection(true);
    const QImage pictures[] = {quadrants(400, 300), solid(50, 40, Qt::darkGreen), quadrants(300, 400),
                               solid(640, 200, Qt::darkCyan), quadrants(120, 90)};
    const char* captions[] = {"quadrants 400 x 300", "small", "portrait quadrants with a long caption",
                              "panorama", "exactly"};
    for (int i = 0; i < 5; ++i) {
        TThumbnail* t = list.Thumbnails()->Add();
        loadPicture(t->Picture(), pictures[i]);
        t->SetCaption(captions[i]);
    }
    list.SetItemIndex(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = grabSettled(window, list);
    if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
        shot.save(qEnvironmentVariable("SORVEL_SHOTS") + "/thumbnaillist.png");
    QCOMPARE(shot.pixelColor(list.x() + 60, list.ItemRect(1).top() + 1),
             list.palette().color(QPalette::Highlight));
    QVERIFY(near(shot.pixel(list.x() + 30, 20), Qt::red));
}

void TestThumbnailList::theWindowsStrip() {
    ShownWindow w;
    TThumbnailList* list = w->List;
    QVERIFY(list->isHidden());
    QCOMPARE(list->ThumbnailSize(), 100);
    QCOMPARE(list->ItemHeight(), 100);
    QVERIFY(list->ShowSelection());
    QCOMPARE(list->Orientation(), toVertical);
    QCOMPARE(list->Color(), PanelColor);
    QCOMPARE(list->frameShape(), QFrame::NoFrame);
    QVERIFY(!(list->focusPolicy() & Qt::TabFocus));
    QCOMPARE(list->Thumbnails()->Count(), 0);
    // Above the strip B panels, beneath the strip C panels.
    const QObjectList& order = w.W->children();
    QVERIFY(order.indexOf(w->InfoB1) < order.indexOf(list));
    QVERIFY(order.indexOf(list) < order.indexOf(w->InfoC2));
}

// The paint never waits for a decode: the cell comes with its frame and caption at once, and its
// picture when the workers have made it.
void TestThumbnailList::cellDrawnEmptyThenWithItsPicture() {
    Strip list;
    makeList(list);
    list.resize(120, 200);
    list.SetThumbnailSize(100);
    TThumbnail* t = list.Thumbnails()->Add();
    loadPicture(t->Picture(), solid(800, 600, Qt::red));
    t->SetCaption("red");
    const QRect cell = list.ItemRect(0);
    const int textHeight = QFontMetrics(list.font()).height();
    const QPoint inPicture =
        TThumbnailList::FitRect(800, 600, cell.adjusted(2, 2, -2, -2 - textHeight)).center();

    const QRect captionRect(cell.x() + 2, cell.bottom() - 1 - textHeight, cell.width() - 4, textHeight);
    const QImage first = list.grab().toImage();
    QCOMPARE(first.pixelColor(inPicture), Fill);
    int ink = 0;
    for (int y = captionRect.top(); y <= captionRect.bottom(); ++y)
        for (int x = captionRect.left(); x <= captionRect.right(); ++x)
            ink += first.pixelColor(x, y) != Fill;
    QVERIFY(ink > 0);
    QCOMPARE(t->Picture()->Decoder()->DecodeCount(), 1); // asked for, not made

    QTRY_VERIFY(list.Decodes()->Idle());
    const QImage later = list.grab().toImage();
    QVERIFY(near(later.pixel(inPicture), Qt::red));
    // The caption is the same in both.
    QCOMPARE(later.copy(captionRect), first.copy(captionRect));
    QCOMPARE(t->Picture()->Decoder()->DecodeCount(), 1);
}

// Rows scrolled out of view before their turn are dropped from the queue; the rows scrolled to
// are decoded instead.
void TestThumbnailList::cellScrolledAwayIsNotDecoded() {
    StripOfThirty strip(QSize(400, 300));
    TThumbnailList& list = strip.List;
    list.scrollToBottom(); // before any of the waiting three has had its turn
    // Dropped at once, not when their turn comes: a waiting decode holds its picture's bytes.
    QCOMPARE(list.Decodes()->Waiting(), 0);
    QTRY_VERIFY(list.Decodes()->Idle());
    QTRY_VERIFY(strip.Decoded(29));
    QVERIFY(strip.Decoded(0) && strip.Decoded(1));
    for (int row = 2; row < 5; ++row)
        QVERIFY2(!strip.Decoded(row), qPrintable(QString::number(row)));
    for (int row = 25; row < 30; ++row)
        QVERIFY2(strip.Decoded(row), qPrintable(QString::number(row)));
    QCOMPARE(list.Decodes()->StartedCount(), 7);
}

// The list made taller and scrolled before Qt has laid it out again: dropping the decodes of rows
// out of view asks where rows lie, which runs the pending layout, which moves the scroll bar and
// drops decodes again from within. The rows scrolled to still get their pictures.
void TestThumbnailList::scrolledWhileALayoutIsPending() {
    StripOfThirty strip(QSize(3000, 2000), 360);
    TThumbnailList& list = strip.List;
    list.SetBounds(0, 0, 120, 360); // taller only: Qt lays the rows out again later
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    QCOMPARE(list.Decodes()->Waiting(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(list.Decodes()->Idle(), 10000);
    list.viewport()->repaint();
    QTRY_VERIFY_WITH_TIMEOUT(list.Decodes()->Idle(), 10000);
    QVERIFY(strip.Decoded(29));
}

// A thumbnail freed, or the whole list freed, while its decode runs: the decode's result goes
// nowhere and the other cells still fill in. The queue, the window's, may outlive the list.
void TestThumbnailList::freeingWhileDecoding() {
    const QImage big = quadrants(3000, 2000); // long enough to decode that it is still running
    engine::DecodeQueue decodes(DecodeWorkers);
    auto list = std::make_unique<TThumbnailList>(nullptr, &decodes);
    makeList(*list);
    list->resize(120, 300);
    list->SetThumbnailSize(100);
    for (int i = 0; i < 3; ++i)
        loadPicture(list->Thumbnails()->Add()->Picture(), big);
    list->grab();
    QCOMPARE(list->Decodes()->Running(), 2);
    delete list->Thumbnails()->Items(0);
    QCOMPARE(list->Thumbnails()->Count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(list->Decodes()->Idle(), 10000);
    list->grab();
    QTRY_VERIFY_WITH_TIMEOUT(list->Decodes()->Idle(), 10000);
    for (int row = 0; row < 2; ++row)
        QVERIFY(!list->Thumbnails()->Items(row)->Picture()->Decoder()->CachedBitmap().isNull());

    loadPicture(list->Thumbnails()->Add()->Picture(), big);
    loadPicture(list->Thumbnails()->Add()->Picture(), big);
    list->grab();
    QVERIFY(decodes.Running() > 0);
    list.reset(); // its decodes are cancelled: those running finish unheard
    QTRY_VERIFY_WITH_TIMEOUT(decodes.Idle(), 10000);
}

QTEST_MAIN(TestThumbnailList)
#include "tst_thumbnaillist.moc"
