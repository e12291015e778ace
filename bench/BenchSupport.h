#pragma once
// What the benchmarks share: a clock for one call, the median of a series, the process's resident
// memory and the machine's load.
#include <QElapsedTimer>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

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
