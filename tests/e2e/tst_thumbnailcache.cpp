// The desktop's shared thumbnail cache through the real program: with the built-in settings a
// first start leaves the strip's thumbnails there and a second start draws its cells from them
// (thumbnails repainted in between, so that the screen tells where a cell came from); turned off,
// the program neither reads nor writes it.
#include "E2E.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

namespace {

const QList<QColor> Colours = {QColor(220, 40, 40), QColor(40, 200, 40), QColor(40, 40, 220)};

// Whether a column of the strip shows the colour anywhere.
bool stripShows(const QImage& shot, const QColor& colour) {
    for (int y = 0; y < shot.height(); y += 2)
        if (near(shot.pixelColor(580, y), colour, 12)) return true;
    return false;
}

QStringList thumbnails(const QString& cache) {
    QStringList found;
    QDirIterator it(cache, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Starts the program on the pictures with `ini`, opens the menu and waits for the cells to show
// `cells`; then closes it.
void runOnce(E2EProgram& program, const QString& cache, const QByteArray& ini, const QList<QColor>& cells) {
    program.WriteFile("Sorvel.ini", ini);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache);
    program.SetEnvironment(env);
    QVERIFY(program.Start({"pics"}));
    QTRY_VERIFY_WITH_TIMEOUT(near(program.Shot().pixelColor(320, 240), Colours[0], 12), 10000);
    program.Type("BackSpace");
    for (const QColor& c : cells)
        QTRY_VERIFY_WITH_TIMEOUT(stripShows(program.Shot(), c), 10000);
    if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
        program.Shot().save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-thumbnail-cache-" +
                            QString::number(cells.first().rgb(), 16) + ".png");
    QVERIFY(!program.ErrorBoxShown());
    program.Type("Escape");
    QVERIFY(program.WaitForExit());
}

} // namespace

class E2EThumbnailCache : public QObject {
    Q_OBJECT
private slots:
    void secondStartDrawsFromTheCache() {
        E2EProgram program;
        QTemporaryDir cache;
        for (int i = 0; i < Colours.size(); ++i)
            QVERIFY(program.WritePicture(QString("pics/%1.jpg").arg(i), Colours[i], {1200, 800}));
        const QByteArray ini = "[Browsing]\nStartingSpeed=0\n";
        runOnce(program, cache.path(), ini, Colours);
        if (QTest::currentTestFailed()) return;
        QStringList written;
        QTRY_COMPARE_WITH_TIMEOUT((written = thumbnails(cache.path())).size(), Colours.size(), 20000);

        // Each thumbnail repainted in the next picture's colour, its text left as it was.
        for (const QString& path : written) {
            QImage image(path, "png");
            const QString uri = image.text("Thumb::URI");
            QVERIFY(!image.isNull() && uri.startsWith("file://"));
            const int picture = uri.section('/', -1).section('.', 0, 0).toInt();
            image.fill(Colours[(picture + 1) % Colours.size()].darker(150));
            QVERIFY(image.save(path, "png"));
        }
        QList<QColor> repainted;
        for (const QColor& c : Colours)
            repainted << c.darker(150);
        runOnce(program, cache.path(), ini, repainted);
    }

    void switchedOffLeavesTheCacheAlone() {
        E2EProgram program;
        QTemporaryDir cache;
        for (int i = 0; i < Colours.size(); ++i)
            QVERIFY(program.WritePicture(QString("pics/%1.jpg").arg(i), Colours[i], {1200, 800}));
        runOnce(program, cache.path(), "[Browsing]\nStartingSpeed=0\nThumbnailCache=0\n", Colours);
        QCOMPARE(QDir(cache.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_MAIN(E2EThumbnailCache)
#include "tst_thumbnailcache.moc"
