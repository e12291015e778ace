// Listing a folder source: 10,000 pictures in one folder against the same 10,000 in 500 subfolders
// (Subfolders=1), in one run, by the folder walk alone and by the window taking the source in.
// See bench/README.md.
#include "BenchSupport.h"
#include "MainU.h"
#include "toolkit/FolderPictures.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sys/resource.h>

namespace {

constexpr int Pictures = 10000, Subfolders = 500, Rounds = 21;

long residentKB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

long peakKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The process's CPU time, in the kernel too: the machine is shared, and a wall clock counts the
// time others take from us.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <class F> double cpuTimeMs(F&& f) {
    const double start = cpuMs();
    f();
    return cpuMs() - start;
}

// Empty files named like photos: only the listing is measured, never the pictures.
void makeFiles(const QString& folder, int from, int count) {
    QDir().mkpath(folder);
    for (int i = from; i < from + count; ++i)
        std::ofstream((folder + QString("/IMG_%1.jpg").arg(i, 5, 10, QChar('0'))).toStdString());
}

struct Case {
    const char* Name;
    std::string Folder;
    bool Subfolders;
    std::vector<double> Walk, Source;
    size_t Found = 0;
};

// One listing by the walk alone, one by a window taking the folder in as a source (the walk, the
// queue and the source list's line).
void measure(Case& c, const std::string& programFolder) {
    std::vector<std::string> pictures;
    c.Walk.push_back(cpuTimeMs([&] { pictures = toolkit::folderPictures(c.Folder, {"jpg"}, c.Subfolders); }));
    c.Found = pictures.size();
    TMF window({}, programFolder);
    window.show(); // start-up makes the queue
    window.Settings.Subfolders = c.Subfolders;
    c.Source.push_back(cpuTimeMs([&] { window.AddSource(c.Folder); }));
}

} // namespace

int main(int argc, char** argv) {
    bench::ownThumbnailCache();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString flat = dir.path() + "/flat", tree = dir.path() + "/tree";
    makeFiles(flat, 0, Pictures);
    for (int s = 0; s < Subfolders; ++s)
        makeFiles(tree + QString("/%1/day %2").arg(s / 50).arg(s, 3, 10, QChar('0')),
                  s * (Pictures / Subfolders), Pictures / Subfolders);

    QTemporaryDir programFolder; // no Sorvel.ini there
    std::vector<Case> cases{{"one folder", flat.toStdString(), false, {}, {}},
                            {"one folder, Subfolders=1", flat.toStdString(), true, {}, {}},
                            {"500 subfolders, Subfolders=1", tree.toStdString(), true, {}, {}}};
    // Rounds taken in turn, so that a busy moment of the machine falls on every case alike; the
    // first round warms the page cache and is left out.
    for (int r = 0; r <= Rounds; ++r)
        for (Case& c : cases) {
            measure(c, programFolder.path().toStdString() + "/");
            if (r == 0) c.Walk.clear(), c.Source.clear();
        }
    std::printf("%d pictures; median CPU time of %d rounds in turn, milliseconds\n", Pictures, Rounds);
    const double walk0 = bench::medianOf(cases[0].Walk), source0 = bench::medianOf(cases[0].Source);
    for (const Case& c : cases) {
        const double walk = bench::medianOf(c.Walk), source = bench::medianOf(c.Source);
        std::printf("%-30s walk %7.2f (x%.2f)  source %7.2f (x%.2f)  %zu found\n", c.Name, walk, walk / walk0,
                    source, source / source0, c.Found);
    }
    std::printf("resident after: %ld KB, peak %ld KB\n", residentKB(), peakKB());
    return 0;
}
