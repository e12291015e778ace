// The real program with a "Sorvel.ini" beside it that keeps the source list and imports folders.
#include "E2E.h"

#include <QDir>
#include <QFontMetrics>
#include <QTest>

namespace {

const QColor Panel(188, 188, 226);

// The columns of a region that hold the ink of text (darker than the panel colour).
QPair<int, int> inkExtent(const QImage& shot, const QRect& r) {
    int first = -1, last = -1;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (qGray(shot.pixel(x, y)) < 140) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

class E2ESources : public QObject {
    Q_OBJECT
private slots:
    void iniKeepsTheSourceList() {
        E2EProgram program;
        for (const char* d : {"pics", "more"})
            QVERIFY(program.WritePicture(QString(d) + "/a.jpg", Qt::gray, {8, 8}));
        program.WriteFile("Sorvel.ini",
                          "[Texts]\nStart=go now\n[Browsing]\nAlwaysList=1\n[Import]\npics\nmore\n");
        QVERIFY(program.Start());
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = program.Shot(), shot.pixelColor(440, 415) == Panel), 10000);
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            shot.save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-sources.png");

        // The start button carries the INI file's text, centred in its 121-pixel panel.
        QFont bold("Arial");
        bold.setPixelSize(13);
        bold.setBold(true);
        const int width = QFontMetrics(bold).horizontalAdvance("go now");
        const auto [left, right] = inkExtent(shot, QRect(432, 410, 121, 20));
        QVERIFY2(std::abs((right - left + 1) - width) <= 3,
                 qPrintable(QString("%1..%2").arg(left).arg(right)));

        // One line per imported folder; the third row is empty. Still on the preparation screen.
        QVERIFY(inkExtent(shot, QRect(186, 125, 300, 15)).first >= 0);
        QVERIFY(inkExtent(shot, QRect(186, 141, 300, 15)).first >= 0);
        QCOMPARE(inkExtent(shot, QRect(186, 157, 300, 15)).first, -1);
        program.Key("Escape");
        QVERIFY(program.WaitForExit());
        QCOMPARE(program.ExitCode(), 0);
    }
};

QTEST_MAIN(E2ESources)
#include "tst_sources.moc"
