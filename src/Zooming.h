#pragma once
// Placing the zoomed image control in the view: scaling it about the view's centre to a multiple of
// the size at which the whole picture fits, and moving it without leaving a gap at an edge.
#include "toolkit/Controls.h"

#include <QRect>
#include <QSize>
#include <cstdint>

// `picture` is the picture's natural size. A picture or control without size changes nothing.
// Where the picture area's fit (toolkit::fitPicture) and the strip's (TThumbnailList::FitRect)
// place a picture inside a rectangle and truncate, so that it never leaves it, this sizes the
// control itself, far larger than the view: the scale at which the whole picture fits the view,
// times `factor`. With no rectangle to stay inside, each side is rounded to the nearest pixel, and
// the control is placed so that the point of the picture at the view's centre stays there.
void ZoomImage(toolkit::TControl& image, QSize picture, const QRect& view, uint8_t factor);

// Move by `delta` (or centre along an axis in which the control is smaller than the view);
// the result is the distance actually moved.
int MoveImageVert(toolkit::TControl& image, const QRect& view, int delta);
int MoveImageHorz(toolkit::TControl& image, const QRect& view, int delta);
