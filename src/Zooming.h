#pragma once
// Placing the zoomed image control in the view: scaling it about the view's centre to a multiple of
// the size at which the whole picture fits, and moving it without leaving a gap at an edge.
#include "toolkit/Controls.h"

#include <QRect>
#include <QSize>
#include <cstdint>

// `picture` is the picture's natural size. A picture or control without size changes nothing.
void ZoomImage(toolkit::TControl& image, QSize picture, const QRect& view, uint8_t factor);

// Move by `delta` (or centre along an axis in which the control is smaller than the view);
// the result is the distance actually moved.
int MoveImageVert(toolkit::TControl& image, const QRect& view, int delta);
int MoveImageHorz(toolkit::TControl& image, const QRect& view, int delta);
