#pragma once
// What the benchmarks share: a clock for one call, the median of a series, a folder of many
// pictures made of a few, the process's resident memory and the machine's load.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// The desktop's shared thumbnail cache, which the viewer uses unless told not to, in a folder of
// this run's own: a benchmark then neither reads the thumbnails of the user who runs it (its figures
// would depend on earlier runs) nor leaves any in ~/.cache. Call before a window or the program
// starts; the program inherits it. The folder goes when the process ends.
inline void ownThumbnailCache() {
    static QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
}

template <class F> double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

inline double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `count` pictures slide000.jpg, slide001.jpg ... in `out`, hard links (copies where links fail) to
// the files of `data` matching `pattern`: slide i links to file `fileOf(i)`, by default the files in
// turn. Each is loaded and decoded on its own as distinct files would be; only the page cache is
// shared. Their paths go to `files`.
inline bool linkPictures(const QString& data, const QString& pattern, const QString& out, int count,
                         QStringList& files, const std::function<int(int)>& fileOf = {}) {
    const QStringList sources = QDir(data).entryList({pattern}, QDir::Files, QDir::Name);
    if (sources.isEmpty()) return false;
    for (int i = 0; i < count; ++i) {
        const QString from = data + '/' + sources[(fileOf ? fileOf(i) : i) % sources.size()];
        const QString to = out + QStringLiteral("/slide%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        if (link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 &&
            !QFile::copy(from, to))
            return false;
        files << to;
    }
    return true;
}

// A line of /proc/self/status in kilobytes: "VmRSS" now, "VmHWM" at its peak; 0 where unknown.
inline long statusKB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return 0;
}

// The load average of the last minute.
inline double loadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    return load;
}

} // namespace bench
