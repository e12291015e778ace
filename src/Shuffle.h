#pragma once
// TShuffle: the order of a shuffled show, over the thumbnails' indices 0 .. Count() - 1.
//
// The order is a random permutation of the pictures, and a position in it: the picture on screen.
// The pictures up to the furthest position reached have been shown; a step forward from there takes
// the next picture not yet shown, so every picture comes once before any comes again. A step back
// retraces the order. A picture added later takes a random place among those not yet shown.
//
// Showing a picture out of turn (a click on its thumbnail) moves it to the place after the current
// one when it has not been shown yet, so no other picture is skipped; one already shown is reached in
// the order as a step back would reach it. The random source is seeded, so a seed gives one order.
// Plain data, one thread at a time.
#include <cstdint>
#include <random>
#include <vector>

class TShuffle {
public:
    explicit TShuffle(uint64_t seed = std::random_device{}());

    // One more picture, with the next index (Count() before the call).
    void Add();
    int Count() const { return int(FOrder.size()); }

    // The picture after the current one in the order, -1 after the last; the first before any is shown.
    int Next() const;
    // The picture before the current one, -1 at the first or before any is shown.
    int Previous() const;
    // The picture at a position of the order, -1 outside it.
    int At(int position) const;
    // The current position, -1 before any picture is shown.
    int Position() const { return FPosition; }

    // Picture `index` is on screen now; an index outside the order leaves nothing shown.
    void Show(int index);
    // The position becomes `position` (-1 or outside the order: before the first picture); every picture
    // up to it counts as shown.
    void MoveTo(int position);

private:
    std::mt19937_64 FRandom;
    std::vector<int> FOrder;
    int FPosition = -1;
    int FShown = 0; // positions 0 .. FShown - 1 have been on screen
};
