// The soak: the whole viewer for a given number of minutes, as a user leaves it running. The real
// window browses 100 pictures at speed 1, starting over at the first when it reaches the end, while
// three songs loop through our MP3 library into a WAV file. Each minute it prints its resident
// memory, open file descriptors and threads; after the first loop all three should stay flat.
// usage: soak [minutes] [data folder]   (default 60 minutes over drawn pictures of 1920 x 1080;
// with a folder, hard links of its photo-like 24 MP p24_*.jpg; see bench/README.md)
#include "BenchSupport.h"
#include "MainU.h"
#include "ThumbnailList.h"
#include "engine/DecodeQueue.h"
#include "toolkit/Application.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int PictureCount = 100;

struct Sample {
    long RssKB = 0;
    int Fds = 0;
    int Threads = 0;
};

Sample sample() {
    Sample s;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) s.RssKB = std::stol(line.substr(6));
        if (line.rfind("Threads:", 0) == 0) s.Threads = std::stoi(line.substr(8));
    }
    s.Fds =
        int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    return s;
}

// Photo-sized pictures that differ from one another: a gradient, a few discs and the number.
bool makePictures(const QString& folder) {
    for (int i = 0; i < PictureCount; ++i) {
        QImage image(1920, 1080, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 1920, 1080);
        g.setColorAt(0, QColor::fromHsv(i * 37 % 360, 160, 220));
        g.setColorAt(1, QColor::fromHsv(i * 71 % 360, 200, 80));
        p.fillRect(image.rect(), g);
        for (int d = 0; d < 12; ++d) {
            p.setBrush(QColor::fromHsv((i * 13 + d * 29) % 360, 255, 255));
            p.drawEllipse(QPoint((i * 97 + d * 151) % 1920, (i * 53 + d * 89) % 1080), 60 + d * 9,
                          60 + d * 9);
        }
        p.setFont(QFont("DejaVu Sans", 200));
        p.drawText(image.rect(), Qt::AlignCenter, QString::number(i + 1));
        p.end();
        if (!image.save(QString("%1/p%2.jpg").arg(folder).arg(i, 3, 10, QChar('0')), "JPEG", 90))
            return false;
    }
    return true;
}

bool copy(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::ownThumbnailCache();
    toolkit::Application app(argc, argv);
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const QString data = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString fixtures = QStringLiteral(SORVEL_FIXTURES);
    QStringList linked;
    if (!QDir(folder).mkpath("pictures") ||
        !(data.isEmpty()
              ? makePictures(folder + "/pictures")
              : bench::linkPictures(data, "p24_*.jpg", folder + "/pictures", PictureCount, linked)) ||
        !copy(QStringLiteral(SORVEL_BUILD_DIR "/mpegdll.dll"), folder + "/mpegdll.dll") ||
        !copy(fixtures + "/tone-500ms.mp3", folder + "/song1.mp3") ||
        !copy(fixtures + "/tone-1500ms.mp3", folder + "/song2.mp3") ||
        !copy(fixtures + "/tone-500ms.mp3", folder + "/song3.mp3")) {
        std::fprintf(stderr, "soak: cannot prepare %s\n", qPrintable(folder));
        return 1;
    }
    QFile ini(folder + "/Sorvel.ini");
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Browsing]\nStartingSpeed=1\n") < 0) return 1;
    ini.close();

    int errors = 0;
    toolkit::setErrorBox([&](const std::string& text) {
        ++errors;
        std::fprintf(stderr, "soak: error box: %s\n", text.c_str());
    });

    const std::string programFolder = folder.toStdString() + "/";
    TMF window({"pictures", "song1.mp3", "song2.mp3", "song3.mp3"}, programFolder);
    window.Player->SetOutputDevice(1); // a WAV file, written at the pace of a sound output
    window.Player->SetOutFilename(programFolder + "music.wav");

    int loops = 0;
    std::vector<Sample> series;
    size_t firstAfterLoop = 0; // the first sample taken after the first loop
    QElapsedTimer clock;
    std::printf("minute  rss_kb  fds  threads  loops  picture  errors\n");
    auto report = [&] {
        const Sample s = sample();
        series.push_back(s);
        if (loops == 0) firstAfterLoop = series.size();
        std::printf("%6lld  %6ld  %3d  %7d  %5d  %7d  %6d\n", clock.elapsed() / 60000, s.RssKB, s.Fds,
                    s.Threads, loops, window.List->ItemIndex() + 1, errors);
        std::fflush(stdout);
    };

    // At the end browsing pauses ("browsing finished"); the user starts it over from the first picture.
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (window.CurSpeed == 0 && window.List->Count() == PictureCount &&
            window.List->ItemIndex() == PictureCount - 1) {
            ++loops;
            window.List->SetItemIndex(-1);
            window.SetSpeed(1);
        }
    });
    // Each minute's sample waits for a moment without a decode, so that it counts what stays, not
    // a file and its decode's buffers in flight (up to 4 MB and a descriptor more).
    QTimer minute, atRest;
    atRest.setInterval(20);
    QObject::connect(&minute, &QTimer::timeout, [&] { atRest.start(); });
    QObject::connect(&atRest, &QTimer::timeout, [&] {
        if (!window.List->Decodes()->Idle()) return;
        atRest.stop();
        report();
        if (clock.elapsed() >= qint64(minutes) * 60000) app.quit();
    });

    clock.start();
    window.show();
    report();
    again.start(200);
    minute.start(60000);
    app.exec();

    // Flat after the first loop: from the first sample after it, memory within 5 %, fds and threads equal.
    const size_t first = std::min(series.size() - 1, firstAfterLoop);
    long lo = series[first].RssKB, hi = lo;
    bool same = true;
    for (size_t i = first; i < series.size(); ++i) {
        lo = std::min(lo, series[i].RssKB);
        hi = std::max(hi, series[i].RssKB);
        same = same && series[i].Fds == series[first].Fds && series[i].Threads == series[first].Threads;
    }
    std::printf("from minute %zu: rss %ld..%ld KB (%.1f %%), fds and threads %s, %d loops, %d errors\n",
                first, lo, hi, 100.0 * double(hi - lo) / double(lo), same ? "flat" : "NOT flat", loops,
                errors);
    return 0;
}
