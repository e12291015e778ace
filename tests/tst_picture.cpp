// TIPicture: frame selection in animated GIFs, its state through every operation, decoding
// errors, and the bad input a picture file can bring.
#include "Picture.h"
#include "PictureHelpers.h"
#include "toolkit/Exception.h"
#include "toolkit/Graphic.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sstream>

using namespace testpics;

namespace {

const char* const Invalid = "Could not load image. Invalid format";

QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(SORVEL_FIXTURES "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
    return f.readAll();
}

std::string message(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// A graphic of another class, to be assigned from.
class OtherGraphic : public toolkit::TGraphic {
public:
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<OtherGraphic>(); }
    bool Empty() const override { return false; }
    int Width() const override { return 1; }
    int Height() const override { return 1; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void Draw(QPainter&, const QRect&) override {}
    void Assign(const TGraphic*) override {}
    void LoadFromStream(std::istream*) override {}
    void SaveToStream(std::ostream*) const override {}
    void ReadData(std::istream*) override {}
    void WriteData(std::ostream*) const override {}
};

// What a picture looks like from outside, with the events it fired.
struct Events {
    int change = 0, frameChange = 0;
    void hook(TIPicture& p) {
        p.OnChange = [this](toolkit::TGraphic*) { ++change; };
        p.OnFrameChange = [this](TIPicture*) { ++frameChange; };
    }
};

QRgb pixelOf(TIPicture& p, QSize size, QPoint at, QRect target = {}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    p.Draw(painter, target.isNull() ? QRect(QPoint(0, 0), size) : target);
    painter.end();
    return image.pixel(at);
}

} // namespace

class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void frameCut_data();
    void frameCut();
    void frameMarkers_data();
    void frameMarkers();
    void lifecycle_data();
    void lifecycle();
    void badInput_data();
    void badInput();
    void chosenFrameDrawsAtItsPlace();
    void orientationGivesUprightSizeAndPixels();
    void copiesShareBytesAndSaveWritesThemUncut();
    void containerCopiesIntoFreshGraphic();
};

// Markers of three-frames.gif lie at 38, 92 and 144; the file is 185 bytes long.
void TestPicture::frameCut_data() {
    QTest::addColumn<int>("frame");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("decodes");
    const QByteArray gif = fixture("three-frames.gif");
    QCOMPARE(gif.size(), 185);
    QTest::newRow("0: all, no offset") << 0 << gif << 0 << 0 << true;
    QTest::newRow("1: all, frame 1's offset") << 1 << gif << 0 << 0 << true;
    QTest::newRow("2: header and frames 2, 3") << 2 << gif.left(38) + gif.mid(92) << 5 << 7 << true;
    QTest::newRow("3: header and frame 3") << 3 << gif.left(38) + gif.mid(144) << 12 << 3 << true;
    QTest::newRow("4: header only") << 4 << gif.left(38) << 0 << 0 << false;
}

void TestPicture::frameCut() {
    QFETCH(int, frame);
    QFETCH(QByteArray, kept);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(bool, decodes);
    const QByteArray gif = fixture("three-frames.gif");

    TIPicture::FrameCut cut = TIPicture::CutFrames(gif, frame);
    QCOMPARE(cut.Kept, kept);
    QCOMPARE(int(cut.Left), left);
    QCOMPARE(int(cut.Top), top);

    // The same through a loaded picture: offsets, logical screen, and whether the decoder takes it.
    TIPicture p;
    std::istringstream in(gif.toStdString());
    p.LoadFromStream(&in);
    const std::string error = message([&] { p.SetFrame(frame); });
    QCOMPARE(error, decodes ? std::string() : std::string(Invalid));
    QCOMPARE(int(p.FrameLeft()), left);
    QCOMPARE(int(p.FrameTop()), top);
    QCOMPARE(p.LogicalWidth(), decodes ? 40 : 0);
    QCOMPARE(p.LogicalHeight(), decodes ? 30 : 0);
    QCOMPARE(p.Data(), gif);
}

void TestPicture::frameMarkers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    const QByteArray marker("\x21\xF9\x04\x00\x00\x00\x00\x00\x2C", 9);
    const QByteArray head = "GIF89a" + QByteArray(7, '\0');
    QTest::newRow("four bytes GIF8: not a GIF") << QByteArray("GIF8") << -1;
    QTest::newRow("five bytes: a GIF without frames") << QByteArray("GIF89") << 0;
    QTest::newRow("no GIF signature") << QByteArray("GIF7a") + marker + QByteArray(5, '\0') << -1;
    // At least nine bytes must follow the 0x21.
    QTest::newRow("0x21 ten bytes before the end") << head + marker + QByteArray(1, '\0') << 1;
    QTest::newRow("0x21 nine bytes before the end") << head + marker << 0;
    QTest::newRow("terminator byte not tested")
        << head + QByteArray("\x21\xF9\x04\x00\x00\x00\x00\x7F\x2C\x00", 10) << 1;
    QTest::newRow("no image descriptor after the extension")
        << head + QByteArray("\x21\xF9\x04\x00\x00\x00\x00\x00\x21\x00", 10) << 0;
}

void TestPicture::frameMarkers() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QCOMPARE(TIPicture::GetFrameCount(bytes), count);
}

namespace {

// A picture that a row of the lifecycle table acts on, the files at hand, and what the picture
// was before the row's action.
struct Scene {
    QTemporaryDir Dir;
    const QByteArray Gif = fixture("three-frames.gif");
    const QByteArray Junk = QByteArray("\x12\x34 these bytes are no picture at all");
    const std::string GifPath = writeFileIn(Dir, "three.gif", Gif);
    const std::string JunkPath = writeFileIn(Dir, "junk.jpg", Junk);
    TIPicture P;
    QByteArray BytesBefore;
    quint64 DecoderBefore = 0;
    int WidthBefore = 0;
    Events Heard;

    std::string MissingPath() const { return Dir.filePath("missing.gif").toStdString(); }
    void LoadStream(TIPicture& p, const QByteArray& bytes) const {
        std::istringstream in(bytes.toStdString());
        p.LoadFromStream(&in);
    }
    void ReadData(const QByteArray& bytes) {
        std::istringstream in(bytes.toStdString());
        P.ReadData(&in);
    }

    // The picture before the action, in the words of the table's "start" column.
    void Start(const QString& start) {
        if (start == "a red JPEG at frame 3") {
            LoadStream(P, jpeg(solid(8, 6, Qt::red)));
            P.SetFrame(3);
        } else if (start == "a GIF at frame 1") {
            LoadStream(P, Gif);
        } else if (start == "fresh, frame 2 set") {
            P.SetFrame(2); // recorded only: there are no bytes yet
        } else {
            QCOMPARE(start, QString("fresh"));
        }
        BytesBefore = P.Data();
        DecoderBefore = P.Decoder() ? P.Decoder()->Id() : 0;
        WidthBefore = P.Width();
        Heard.hook(P);
    }

    // The picture after the action, as one line: empty or loaded, its frame, whose bytes it holds,
    // whether its decoder is none, new or the one before, and the events it fired.
    QString Outcome() const {
        const QByteArray data = P.Data();
        const QString bytes = data.isEmpty()        ? "none"
                              : data == Gif         ? "the GIF"
                              : data == Junk        ? "the junk"
                              : data == BytesBefore ? "as before"
                                                    : "others";
        QString decoder = "none";
        if (const engine::PictureDecoder* d = P.Decoder())
            decoder = d->Id() != DecoderBefore   ? "new"
                      : P.Width() == WidthBefore ? "as before"
                                                 : "as before, other width";
        else if (P.Width() != 0)
            decoder = "none, width " + QString::number(P.Width());
        return QString("%1, frame %2, bytes: %3, decoder: %4, changes %5, frame changes %6")
            .arg(P.Empty() ? "empty" : "loaded")
            .arg(P.Frame())
            .arg(bytes, decoder)
            .arg(Heard.change)
            .arg(Heard.frameChange);
    }
};

using Action = std::function<void(Scene&)>;

} // namespace

Q_DECLARE_METATYPE(Action)

// Each row: what the picture was, what is done to it, and what it is then. Loading never raises
// (a file that cannot be read leaves an empty picture); streams, data and assignment do.
void TestPicture::lifecycle_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("raises");
    auto row = [](const char* name, const char* start, Action action, const char* outcome,
                  bool raises = false) {
        QTest::newRow(name) << QString(start) << action << QString(outcome) << raises;
    };
    row(
        "nothing done to a fresh picture", "fresh", [](Scene&) {},
        "empty, frame 0, bytes: none, decoder: none, changes 0, frame changes 0");
    row(
        "LoadFromFile of a GIF", "a red JPEG at frame 3", [](Scene& s) { s.P.LoadFromFile(s.GifPath); },
        "loaded, frame 1, bytes: the GIF, decoder: new, changes 1, frame changes 0");
    row(
        "LoadFromFile of a missing file keeps bytes and decoder", "a red JPEG at frame 3",
        [](Scene& s) { s.P.LoadFromFile(s.MissingPath()); },
        "empty, frame 3, bytes: as before, decoder: as before, changes 0, frame changes 0");
    row(
        "LoadFromFile of junk holds it, undecoded", "a red JPEG at frame 3",
        [](Scene& s) { s.P.LoadFromFile(s.JunkPath); },
        "empty, frame 1, bytes: the junk, decoder: none, changes 0, frame changes 0");
    row(
        "LoadFromStream of a GIF", "fresh", [](Scene& s) { s.LoadStream(s.P, s.Gif); },
        "loaded, frame 1, bytes: the GIF, decoder: new, changes 1, frame changes 0");
    row(
        "LoadFromStream of junk raises", "a red JPEG at frame 3", [](Scene& s) { s.LoadStream(s.P, s.Junk); },
        "loaded, frame 1, bytes: the junk, decoder: none, changes 0, frame changes 0", true);
    row(
        "ReadData of a GIF keeps the frame set", "fresh, frame 2 set", [](Scene& s) { s.ReadData(s.Gif); },
        "loaded, frame 2, bytes: the GIF, decoder: new, changes 0, frame changes 0");
    row(
        "ReadData of junk raises", "a red JPEG at frame 3", [](Scene& s) { s.ReadData(s.Junk); },
        "loaded, frame 3, bytes: the junk, decoder: none, changes 0, frame changes 0", true);
    row(
        "Assign a picture at frame 3 keeps the frame set", "fresh, frame 2 set",
        [](Scene& s) {
            TIPicture source;
            s.LoadStream(source, s.Gif);
            source.SetFrame(3);
            s.P.Assign(&source);
        },
        "loaded, frame 2, bytes: the GIF, decoder: new, changes 1, frame changes 0");
    row(
        "Assign an empty picture that holds junk raises", "a red JPEG at frame 3",
        [](Scene& s) {
            TIPicture source;
            source.LoadFromFile(s.JunkPath); // empty, but holds the bytes
            s.P.Assign(&source);
        },
        "loaded, frame 3, bytes: the junk, decoder: none, changes 0, frame changes 0", true);
    row(
        "Assign none empties it", "a red JPEG at frame 3", [](Scene& s) { s.P.Assign(nullptr); },
        "empty, frame 3, bytes: none, decoder: none, changes 1, frame changes 0");
    row(
        "Assign a graphic of another class empties it, bytes kept", "a red JPEG at frame 3",
        [](Scene& s) {
            OtherGraphic other;
            s.P.Assign(&other);
        },
        "empty, frame 3, bytes: as before, decoder: none, changes 0, frame changes 0");
    row(
        "SetFrame with bytes decodes anew", "a red JPEG at frame 3", [](Scene& s) { s.P.SetFrame(2); },
        "loaded, frame 2, bytes: as before, decoder: new, changes 0, frame changes 1");
    row(
        "SetFrame above the GIF's count raises", "a GIF at frame 1", [](Scene& s) { s.P.SetFrame(4); },
        "loaded, frame 4, bytes: the GIF, decoder: none, changes 0, frame changes 0", true);
    row(
        "SetFrame without bytes is only recorded", "fresh", [](Scene& s) { s.P.SetFrame(2); },
        "empty, frame 2, bytes: none, decoder: none, changes 0, frame changes 0");
}

void TestPicture::lifecycle() {
    QFETCH(QString, start);
    QFETCH(Action, action);
    QFETCH(QString, outcome);
    QFETCH(bool, raises);
    Scene s;
    s.Start(start);
    const std::string error = message([&] { action(s); });
    QCOMPARE(error, raises ? std::string(Invalid) : std::string());
    QCOMPARE(s.Outcome(), outcome);
}

void TestPicture::badInput_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");
    const QByteArray good = jpeg(quadrants(320, 240));
    const QByteArray gif = fixture("three-frames.gif");
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("four bytes GIF8") << QByteArray("GIF8") << false;
    QTest::newRow("JPEG cut inside its header") << good.left(60) << false;
    QTest::newRow("JPEG cut inside its data") << good.left(good.size() / 3) << true;
    QTest::newRow("GIF cut inside its header") << gif.left(12) << false;
    QTest::newRow("GIF cut inside frame 1") << gif.left(60) << true;
    QByteArray hugeScreen = gif;
    hugeScreen.replace(6, 4, QByteArray(4, '\xFF'));
    QTest::newRow("GIF claiming a 65535 x 65535 screen") << hugeScreen << true;
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("random bytes named .jpg") << random << false;
    QTest::newRow("random bytes after a JPEG signature") << QByteArray("\xFF\xD8\xFF", 3) + random << false;
    // libjpeg reads no picture larger than 65500 in either direction.
    QTest::newRow("header claiming 65535 x 65535") << withClaimedSize(good, 65535, 65535) << false;
    // A few kilobytes cannot hold 4 gigapixels: decoding them would take minutes per paint.
    QTest::newRow("header claiming 65500 x 65500") << withClaimedSize(good, 65500, 65500) << false;
    // Found by fuzzing: each paint of it decoded for minutes.
    QTest::newRow("claims-60000x60000-in-378-bytes.jpg")
        << fixture("claims-60000x60000-in-378-bytes.jpg") << false;
    // A claim below 256 megapixels that the bytes cannot hold is still a (mostly grey) picture.
    QTest::newRow("header claiming 8000 x 8000") << withClaimedSize(good, 8000, 8000) << true;
}

void TestPicture::badInput() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    TIPicture p;
    p.LoadFromFile(writeFileIn(dir, "picture.jpg", bytes));
    QCOMPARE(p.Empty(), !loads);

    std::istringstream in(bytes.toStdString());
    QCOMPARE(message([&] { p.LoadFromStream(&in); }), loads ? std::string() : std::string(Invalid));

    // Drawing into the window's view and into a thumbnail cell neither fails nor holds more
    // than the target's pixels.
    for (QSize view : {QSize(640, 480), QSize(116, 78)}) {
        QImage image(view, QImage::Format_RGB32);
        QPainter painter(&image);
        p.Draw(painter, image.rect());
        if (p.Decoder()) {
            const QImage& kept = p.Decoder()->CachedBitmap();
            QVERIFY(qint64(kept.width()) * kept.height() <= qint64(view.width()) * view.height());
        }
    }
}

// Qt's GIF reader already places the first image at its offset in the logical screen, so the
// chosen frame must not be moved again by its offset.
void TestPicture::chosenFrameDrawsAtItsPlace() {
    TIPicture p;
    std::istringstream in(fixture("three-frames.gif").toStdString());
    p.LoadFromStream(&in);
    QVERIFY(near(pixelOf(p, {40, 30}, {20, 20}), Qt::red));
    p.SetFrame(2); // lime 5..14, blue 15..24, rows 7..16
    QVERIFY(near(pixelOf(p, {40, 30}, {6, 8}), Qt::green));
    QVERIFY(near(pixelOf(p, {40, 30}, {20, 8}), Qt::blue));
    // Stretched into twice the size, it lands at twice its offset.
    QVERIFY(near(pixelOf(p, {80, 60}, {12, 16}), Qt::green));
    QVERIFY(near(pixelOf(p, {80, 60}, {40, 16}), Qt::blue));
}

void TestPicture::orientationGivesUprightSizeAndPixels() {
    TIPicture p;
    p.LoadFromFile(SORVEL_FIXTURES "/orient6.jpg");
    QVERIFY(!p.Empty());
    QCOMPARE(p.Width(), 32);
    QCOMPARE(p.Height(), 64);
    QCOMPARE(p.LogicalWidth(), 32);
    QCOMPARE(p.LogicalHeight(), 64);
    QVERIFY(near(pixelOf(p, {32, 64}, {8, 16}), Qt::green));
    QVERIFY(near(pixelOf(p, {32, 64}, {24, 16}), Qt::red));
    QVERIFY(near(pixelOf(p, {32, 64}, {8, 48}), Qt::yellow));
    QVERIFY(near(pixelOf(p, {32, 64}, {24, 48}), Qt::blue));
}

void TestPicture::copiesShareBytesAndSaveWritesThemUncut() {
    const QByteArray gif = fixture("three-frames.gif");
    TIPicture a, b;
    std::istringstream in(gif.toStdString());
    a.LoadFromStream(&in);
    a.SetFrame(3);
    b.Assign(&a);
    QCOMPARE(b.Data().constData(), a.Data().constData()); // one buffer for both
    QCOMPARE(b.Frame(), 0);                               // the source's frame is not copied
    QVERIFY(a.Equals(b));

    std::ostringstream out;
    out << "x";
    a.SaveToStream(&out); // at the stream's position, as loaded
    QCOMPARE(out.str(), "x" + gif.toStdString());
    a.SaveToStream(nullptr);
}

void TestPicture::containerCopiesIntoFreshGraphic() {
    TIPicture first;
    std::istringstream in(jpeg(solid(20, 10, Qt::red)).toStdString());
    first.LoadFromStream(&in);
    first.SetFrame(5);

    toolkit::TPicture container;
    int changes = 0;
    container.OnChange = [&](toolkit::TPicture*) { ++changes; };
    container.SetGraphic(&first);
    auto* held = dynamic_cast<TIPicture*>(container.Graphic());
    QVERIFY(held && held != &first);
    QCOMPARE(held->Frame(), 0);
    QCOMPARE(container.Width(), 20);
    QCOMPARE(changes, 1);

    // A copy that fails leaves the graphic held so far in place.
    TIPicture junk;
    junk.LoadFromFile("/nonexistent/picture.jpg");
    std::istringstream junkIn("not a picture");
    QVERIFY(!message([&] { junk.LoadFromStream(&junkIn); }).empty());
    QCOMPARE(message([&] { container.SetGraphic(&junk); }), std::string(Invalid));
    QCOMPARE(container.Graphic(), static_cast<toolkit::TGraphic*>(held));
    QCOMPARE(changes, 1);

    container.SetGraphic(nullptr);
    QVERIFY(!container.Graphic());
    QCOMPARE(changes, 2);
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
