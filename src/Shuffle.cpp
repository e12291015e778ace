#include "Shuffle.h"

#include <algorithm>

TShuffle::TShuffle(uint64_t seed) : FRandom(seed) {}

void TShuffle::Add() {
    // A uniform place among the pictures not yet shown: added one by one, they make a uniformly
    // random permutation of that part.
    std::uniform_int_distribution<int> place(FShown, Count());
    FOrder.insert(FOrder.begin() + place(FRandom), Count());
}

int TShuffle::At(int position) const {
    return position >= 0 && position < Count() ? FOrder[size_t(position)] : -1;
}

int TShuffle::Next() const {
    return At(FPosition + 1);
}

int TShuffle::Previous() const {
    return FPosition > 0 ? At(FPosition - 1) : -1;
}

void TShuffle::Show(int index) {
    if (At(FPosition) == index) return;
    const auto at = std::find(FOrder.begin(), FOrder.end(), index);
    if (at == FOrder.end()) {
        FPosition = -1;
        return;
    }
    const int place = int(at - FOrder.begin());
    if (place < FShown) {
        FPosition = place;
        return;
    }
    // Not shown yet: it comes next, before the rest of those not yet shown.
    FOrder.erase(at);
    FOrder.insert(FOrder.begin() + (FPosition + 1), index);
    ++FPosition;
    ++FShown;
}

void TShuffle::MoveTo(int position) {
    FPosition = position >= 0 && position < Count() ? position : -1;
    FShown = std::max(FShown, FPosition + 1);
}
