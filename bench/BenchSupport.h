#pragma once
// What the benchmarks share: a clock for one call and the median of a series.
#include <QElapsedTimer>
#include <algorithm>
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

} // namespace bench
