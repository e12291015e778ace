#include "Zooming.h"

#include <cmath>

namespace {

// Halves go to the even neighbour (the default rounding mode), which leans to neither side: each
// zoom places the control from where the last one left it, and halves always rounded one way would
// carry the picture toward one corner over a series of zooms.
int roundEven(long double v) {
    return static_cast<int>(std::nearbyint(v));
}

// The view's edges: right is left + width and bottom is top + height.
int right(const QRect& r) {
    return r.x() + r.width();
}
int bottom(const QRect& r) {
    return r.y() + r.height();
}

} // namespace

void ZoomImage(toolkit::TControl& image, QSize picture, const QRect& view, uint8_t factor) {
    const long double W = view.width(), H = view.height();
    const int w0 = picture.width(), h0 = picture.height();
    if (w0 <= 0 || h0 <= 0 || image.Width() <= 0 || image.Height() <= 0 || W <= 0 || H <= 0) return;

    // Where the view's centre lies in the picture, as fractions of the control's size.
    const double cx = static_cast<double>((W / 2 - image.Left()) / image.Width());
    const double cy = static_cast<double>((H / 2 - image.Top()) / image.Height());

    // The scale at which the whole picture fits the view; equal quotients take the height rule.
    const double s = static_cast<double>(w0 / W > h0 / H ? W / w0 : H / h0);

    const int width = roundEven(static_cast<long double>(w0) * s * factor);
    const int height = roundEven(static_cast<long double>(h0) * s * factor);
    const int left = roundEven(W / 2 - static_cast<long double>(width) * cx);
    const int top = roundEven(H / 2 - static_cast<long double>(height) * cy);
    image.SetBounds(left, top, width, height);
}

namespace {

// One axis of a move: `pos` and `size` of the control, the view from `start` to `end`. Worked in
// 64 bits: a step as large as an int may be, from a position as far out as one may be, stays exact.
int moveAlong(int pos, int size, int start, int end, int delta) {
    const int64_t view = int64_t(end) - start;
    if (size < view) return int((view - size) / 2 + start); // smaller: centred, delta unused
    int64_t p = int64_t(pos) + delta;
    if (p > 0) p = 0;
    if (p + size < end) p = int64_t(end) - size;
    return int(p);
}

} // namespace

int MoveImageVert(toolkit::TControl& image, const QRect& view, int delta) {
    const int old = image.Top();
    image.SetTop(moveAlong(old, image.Height(), view.y(), bottom(view), delta));
    return image.Top() - old;
}

int MoveImageHorz(toolkit::TControl& image, const QRect& view, int delta) {
    const int old = image.Left();
    image.SetLeft(moveAlong(old, image.Width(), view.x(), right(view), delta));
    return image.Left() - old;
}
