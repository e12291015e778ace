// The pictures people have, through the real program: several kinds of file stepped through, a
// shuffled show, folders and relative sources named in the source list, a tab in a file name.
#include "E2E.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

const QColor Panel(188, 188, 226);

// A solid picture, of the kind its name's extension says.
bool writePicture(const E2EProgram& p, const QString& name, const QColor& colour, QSize size = {320, 240}) {
    QDir(p.Folder()).mkpath(QFileInfo(name).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(p.Folder() + "/" + name);
}

// Which of `colours` the window shows, left of the side menu; -1 for none of them.
int shownColour(const E2EProgram& p, const QList<QColor>& colours) {
    const QColor c = p.Shot().pixelColor(240, 300);
    for (int i = 0; i < colours.size(); ++i)
        if (near(c, colours[i], 30)) return i;
    return -1;
}

// Text drawn on the panel colour: some pixel far darker than the panel.
bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 140) return true;
    return false;
}

// The colour of the picture in the strip's selected cell, which is drawn on the highlight colour:
// in the cells' left margin, the first ten rows in a row neither panel nor black (a cell's frame may
// leave a line of it on the row above). Invalid when none is in view.
QColor selectedInStrip(const QImage& shot) {
    int run = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const QColor c = shot.pixelColor(521, y);
        run = c != Panel && !near(c, Qt::black, 10) ? run + 1 : 0;
        if (run == 10) return shot.pixelColor(580, y + 20);
    }
    return {};
}

void save(const QImage& shot, const char* name) {
    if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
        shot.save(qEnvironmentVariable("SORVEL_SHOTS") + "/" + name);
}

const QList<QColor> Colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};

} // namespace

class E2EPictures : public QObject {
    Q_OBJECT
private slots:
    // A folder of JPEG, PNG, WebP, TIFF and BMP files, taken as Extensions says, shown one by one.
    void kindsSteppedThrough() {
        E2EProgram program;
        const QStringList names = {"a.jpg", "b.PNG", "c.webp", "d.tif", "e.bmp"};
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(writePicture(program, "pics/" + names[i], Colours[i]));
        QVERIFY(program.WritePicture("pics/f.gif", Colours[5])); // a kind not listed
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\nExtensions=jpg;png;webp;tif;bmp\n");
        QVERIFY(program.Start({"pics"}));
        for (int i = 0; i < names.size(); ++i) {
            if (i > 0) program.Type("Right");
            QTRY_COMPARE_WITH_TIMEOUT(shownColour(program, Colours), i, 10000);
        }
        program.Type("Right"); // the last: no sixth picture
        QTRY_VERIFY_WITH_TIMEOUT(program.Shot().pixelColor(10, 70) == Panel, 20000);
        QCOMPARE(shownColour(program, Colours), 4);
        // In the strip, scrolled to the last, the cells of the four before the first.
        program.Type("BackSpace");
        auto inStrip = [&](const QColor& colour) {
            const QImage shot = program.Shot();
            for (int y = 0; y < shot.height(); y += 2)
                if (near(shot.pixelColor(580, y), colour, 30)) return true;
            return false;
        };
        for (int i = 1; i < names.size(); ++i)
            QTRY_VERIFY_WITH_TIMEOUT(inStrip(Colours[i]), 10000);
        save(program.Shot(), "e2e-kinds.png");
        QVERIFY(!program.ErrorBoxShown());
    }

    // Shuffled: each picture once, "browsing finished" after the last, and ← goes back the same way.
    // (How random the order is, the order's own tests tell: here it is the program's own draw.)
    void shuffledShow() {
        E2EProgram program;
        for (int i = 0; i < Colours.size(); ++i)
            QVERIFY(writePicture(program, QString("pics/%1.jpg").arg(i), Colours[i]));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\nShuffle=1\n");
        QVERIFY(program.Start({"pics"}));
        QList<int> order;
        for (int i = 0; i < Colours.size(); ++i) {
            if (i > 0) program.Type("Right");
            QTRY_VERIFY_WITH_TIMEOUT(
                shownColour(program, Colours) >= 0 && !order.contains(shownColour(program, Colours)), 10000);
            order << shownColour(program, Colours);
        }
        save(program.Shot(), "e2e-shuffled.png");
        QVERIFY(program.Shot().pixelColor(10, 70) != Panel);
        program.Type("Right");
        QTRY_VERIFY_WITH_TIMEOUT(program.Shot().pixelColor(10, 70) == Panel, 20000);
        for (int i = Colours.size() - 2; i >= 0; --i) {
            program.Type("Left");
            QTRY_COMPARE_WITH_TIMEOUT(shownColour(program, Colours), order[i], 10000);
        }
        // The strip's selection is the picture shown, also after a step with the strip open.
        program.Type("BackSpace");
        QTRY_VERIFY_WITH_TIMEOUT(near(selectedInStrip(program.Shot()), Colours[order[0]], 30), 10000);
        program.Type("Right");
        QTRY_VERIFY_WITH_TIMEOUT(near(selectedInStrip(program.Shot()), Colours[order[1]], 30), 10000);
        QCOMPARE(shownColour(program, Colours), order[1]);
        save(program.Shot(), "e2e-shuffled-strip.png");
        QVERIFY(!program.ErrorBoxShown());
    }

    // A folder reads the same with or without separators after it, and a relative source names the
    // folder it was taken from: each pair of lines in the source list is drawn alike.
    void namesInTheSourceList() {
        E2EProgram program;
        QVERIFY(writePicture(program, "Holidays/a.jpg", Qt::gray, {8, 8}));
        QVERIFY(writePicture(program, "-dash.jpg", Qt::gray, {8, 8}));
        program.WriteFile("Sorvel.ini", "[Browsing]\nAlwaysList=1\n");
        const QString holidays = program.Folder() + "/Holidays";
        QVERIFY(program.Start(
            {holidays, holidays + "/", holidays + "//", "-dash.jpg", program.Folder() + "/-dash.jpg"}));
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = program.Shot(), shot.pixelColor(440, 415) == Panel), 10000);
        save(shot, "e2e-source-names.png");
        auto line = [&](int i) { return shot.copy(QRect(186, 125 + 16 * i, 300, 15)); };
        for (int i : {1, 2})
            QCOMPARE(line(i), line(0));
        QCOMPARE(line(4), line(3));
        QVERIFY(line(0) != line(3));
        for (int i : {0, 3})
            QVERIFY(hasInk(line(i)));
    }

    // A tab in a file name is drawn as a space in the strip's cell, not cut there.
    void tabInACaption() {
        E2EProgram program;
        QVERIFY(writePicture(program, "pics/a.jpg", Qt::red));
        QVERIFY(writePicture(program, "pics/tab here we go.jpg", Qt::blue));
        QVERIFY(writePicture(program, "pics/tab\there we go.jpg", Qt::blue));
        program.WriteFile("Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        QVERIFY(program.Start({"pics"}));
        QTRY_COMPARE_WITH_TIMEOUT(shownColour(program, {Qt::red}), 0, 10000);
        program.Type("BackSpace");
        // The second and third cells, both filled in with their pictures.
        auto cell = [&](const QImage& shot, int row) {
            return shot.copy(QRect(522, 100 * row + 2, 116, 96));
        };
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = program.Shot(), near(cell(shot, 1).pixelColor(58, 30), Qt::blue) &&
                                        near(cell(shot, 2).pixelColor(58, 30), Qt::blue)),
            10000);
        save(shot, "e2e-tab-caption.png");
        QCOMPARE(cell(shot, 2), cell(shot, 1));
    }
};

QTEST_MAIN(E2EPictures)
#include "tst_pictures.moc"
