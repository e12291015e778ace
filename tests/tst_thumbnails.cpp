// TThumbnail and TThumbnails: the collection keeps its list control's rows in step with it.
#include "PictureHelpers.h"
#include "ThumbnailList.h"
#include "toolkit/Exception.h"

#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>

using namespace testpics;

namespace {

// Runs f and hands back the message of the Exception it raised, or an empty string when it raised
// none, so a caller can compare the exact text or just test for emptiness. Exceptions of other
// types pass through uncaught.
std::string error(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// Puts the rows out of step, so that the next resynchronisation shows.
void unsync(TThumbnailList& list) {
    // Only the control's row count drops to 0; the collection keeps its items. With one thumbnail
    // in it, a later count of 1 means that a resynchronisation ran, and 0 that none did.
    list.SetCount(0);
}

} // namespace

class TestThumbnails : public QObject {
    Q_OBJECT

private slots:
    void addingKeepsRowsInStep();
    void addingWhileLoadingWaitsForLoaded();
    void freeingLastThenMiddle();
    // Qt Test pairs this with writes() by its name and runs writes() once for each row added here.
    void writes_data();
    void writes();
    void pictureWrites();
    void errors();
};

void TestThumbnails::addingKeepsRowsInStep() {
    TThumbnailList list(nullptr);
    TThumbnails* t = list.Thumbnails();
    for (int i = 1; i <= 3; ++i) {
        TThumbnail* added = t->Add();
        QCOMPARE(t->ItemCount(), i);
        QCOMPARE(t->Count(), i);
        QCOMPARE(list.Count(), i);
        QCOMPARE(t->Items(list.Count() - 1), added); // the new one is the last row
        QCOMPARE(added->Index(), i - 1);
    }
    QCOMPARE(t->Items(0)->Source(), tsPicture);
    QCOMPARE(t->Items(0)->Tag(), 0);
    QVERIFY(t->Items(0)->Picture()->Empty());
}

void TestThumbnails::addingWhileLoadingWaitsForLoaded() {
    TThumbnailList list(nullptr);
    // Loading has to begin before the first Add: the collection then counts to 2 at once while the
    // rows stay at 0 until Loaded.
    list.BeginLoading();
    list.Thumbnails()->Add();
    list.Thumbnails()->Add();
    QCOMPARE(list.Thumbnails()->ItemCount(), 2);
    QCOMPARE(list.Count(), 0);
    list.Loaded();
    QCOMPARE(list.Count(), 2);
}

void TestThumbnails::freeingLastThenMiddle() {
    TThumbnailList list(nullptr);
    TThumbnails* t = list.Thumbnails();
    // The tags 0 to 4 identify the thumbnails later, because indexes shift when an earlier item is
    // freed.
    for (int i = 0; i < 5; ++i)
        t->Add()->SetTag(i);
    list.SetItemIndex(2);

    // Deleting the object is all a caller does; the item leaves the collection, and both the
    // counter and the rows follow.
    delete t->Items(4);
    QCOMPARE(t->ItemCount(), 4);
    QCOMPARE(list.Count(), 4);

    // The tags now read 0, 2, 3, so row 2 went from the thumbnail tagged 2 to the one tagged 3.
    delete t->Items(1);
    QCOMPARE(t->ItemCount(), 3);
    QCOMPARE(t->Count(), 3);
    QCOMPARE(list.Count(), 3);
    // Rows go at the end: the selected row number stays and now stands for the next thumbnail.
    QCOMPARE(list.ItemIndex(), 2);
    QCOMPARE(t->Items(2)->Tag(), 3);

    // Counting out below zero is refused.
    TThumbnails alone(nullptr);
    // Nothing was added to this collection, so its counter stands at 0 and must not become -1.
    alone.ItemRemoved();
    QCOMPARE(alone.ItemCount(), 0);
}

void TestThumbnails::writes_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("resyncs");
    QTest::newRow("Caption") << "Caption" << true;
    // The first column is a keyword that writes() compares, so it has to match one of the branches
    // there exactly. This one writes the text the caption already has, which still resynchronises.
    QTest::newRow("Caption, same text") << "Caption again" << true;
    QTest::newRow("Filename") << "Filename" << true;
    QTest::newRow("Tag") << "Tag" << false;
    QTest::newRow("Source") << "Source" << false;
    QTest::newRow("Picture, none") << "Picture" << true;
}

void TestThumbnails::writes() {
    QFETCH(QString, property);
    QFETCH(bool, resyncs);
    TThumbnailList list(nullptr);
    TThumbnail* t = list.Thumbnails()->Add();
    // Sets up the text for the same-text row. It has to come before unsync, since a caption write
    // brings the rows back itself.
    t->SetCaption("again");
    unsync(list);
    if (property == "Caption")
        t->SetCaption("a caption");
    else if (property == "Caption again")
        t->SetCaption("again");
    else if (property == "Filename")
        t->SetFilename("/a/b.jpg");
    else if (property == "Tag")
        t->SetTag(1);
    else if (property == "Source")
        t->SetSource(tsFile);
    else if (property == "Picture")
        t->SetPicture(nullptr);
    QCOMPARE(list.Count(), resyncs ? 1 : 0);
}

void TestThumbnails::pictureWrites() {
    QTemporaryDir dir;
    const std::string good = dir.filePath("good.jpg").toStdString();
    const QByteArray bytes = jpeg(solid(30, 20, Qt::red));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded below.
    std::ofstream(good, std::ios::binary).write(bytes.constData(), bytes.size());

    TThumbnailList list(nullptr);
    TThumbnail* t = list.Thumbnails()->Add();

    // The owned picture announces only successful loads.
    unsync(list);
    t->Picture()->LoadFromFile(dir.filePath("missing.jpg").toStdString());
    QCOMPARE(list.Count(), 0);
    t->Picture()->LoadFromFile(good);
    QCOMPARE(list.Count(), 1);

    // Copying a picture whose bytes cannot be decoded raises before any resynchronisation and
    // leaves the copied bytes without a decoded picture.
    TIPicture junk;
    junk.LoadFromFile("/nonexistent");
    std::istringstream in("no picture");
    // The failed load still leaves the bytes in junk, and these are what SetPicture copies further
    // down.
    QVERIFY(!error([&] { junk.LoadFromStream(&in); }).empty());
    unsync(list);
    QCOMPARE(error([&] { t->SetPicture(&junk); }), std::string("Could not load image. Invalid format"));
    QCOMPARE(list.Count(), 0);
    QCOMPARE(t->Picture()->Data(), QByteArray("no picture"));
    QVERIFY(!t->Picture()->Decoder());

    TIPicture source;
    source.LoadFromFile(good);
    // A good picture is taken after the failed copy. The thumbnail copies into a picture of its
    // own, so the local source may go away first.
    t->SetPicture(&source);
    QVERIFY(t->Picture() != &source);
    QCOMPARE(t->Picture()->Width(), 30);
}

void TestThumbnails::errors() {
    TThumbnailList list(nullptr);
    list.Thumbnails()->Add();
    // With one thumbnail the only valid index is 0, so 1 and -1 are the nearest values outside the
    // range.
    QCOMPARE(error([&] { list.Thumbnails()->Items(1); }), std::string("List index out of bounds (1)"));
    QCOMPARE(error([&] { list.Thumbnails()->Items(-1); }), std::string("List index out of bounds (-1)"));

    // A plain collection is not a TThumbnails, so the constructor's cast fails. As the constructor
    // throws, only the already built base part is destroyed.
    toolkit::TCollection other([](toolkit::TCollection* c) { return new toolkit::TCollectionItem(c); });
    QCOMPARE(error([&] { TThumbnail t(&other); }), std::string("Invalid class typecast"));
    QCOMPARE(other.Count(), 0); // the refused thumbnail took itself out again
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
