#pragma once
// The numbers that set how the viewer feels and what it may hold, each with the reason for its value.
// Settings that a user may change are INI keys instead (Settings.h).
//
// This header includes nothing of the program's, so that the toolkit can take its few from here too.
#include <cstdint>

// ---- Timers of the window ----

// The slide-show timer's period before browsing starts; it is off until then, and the speed sets
// its period (speed x 1000 ms) before it first runs.
constexpr int ListStepperMs = 3000;
// How often the window asks whether the song has ended: the next one follows within a fifth of a
// second, while the check costs next to nothing.
constexpr int PlayTimerMs = 200;
// One queued picture becomes a thumbnail per tick: twenty a second fill the strip quickly, and
// every tick leaves the event loop free to paint and take keys between two pictures.
constexpr int LoadTimerMs = 50;

// ---- Mouse ----

// How far the pointer moves with the left button held before a zoomed picture pans by one
// MoveDelta step: a click's jitter never pans, a deliberate drag pans at once.
constexpr int DragStepPx = 50;

// ---- Memory ----

// Picture files held in memory when no INI file says otherwise: enough for thousands of pictures
// of a camera, and never more than an eighth of the machine's memory, which the decoded bitmaps
// and the rest of the desktop need.
constexpr int64_t ByteStoreBudgetMB = 512;
constexpr int ByteStoreMemoryShare = 8; // the budget is at most 1/8 of the physical memory

namespace toolkit {

// The allocation limit given to Qt's image readers, in megabytes: far above any photograph's
// bitmap at the sizes drawn, and low enough that a file claiming giant dimensions is refused.
constexpr int ImageAllocationLimitMB = 256;
// The most one decode step of a JPEG may allocate before the decoder splits it into bands: a
// bitmap of a 16-megapixel photograph fits in one step, a larger one is decoded in parts.
constexpr int64_t DecodeBandBudget = 64ll << 20;
// Bitmaps of thumbnail size (at most ThumbnailBitmapMax bytes each) that all decoders together
// keep for their next paint: a strip of ten thousand cells would otherwise keep hundreds of MB,
// while 64 MB keeps some two hundred and fifty cells, several screens of the strip.
constexpr int64_t ThumbnailBitmapMax = 256ll << 10;
constexpr int64_t ThumbnailBitmapBudget = 64ll << 20;

} // namespace toolkit
