#pragma once
// The strip's cells and the desktop's shared thumbnail cache (engine/ThumbnailCache.h), which the
// setting [Browsing] ThumbnailCache (on unless an INI file says 0) switches: a cell's decode looks
// there first and keeps what it decodes from the picture there, and a cell whose file is no picture
// leaves its entry among the failures. Everything here runs on the window's thread; the file work
// is done by the decode jobs.
#include "Picture.h"
#include "engine/DecodeQueue.h"

// Off until the window applies the setting, so that a strip without a window (the tests') uses it
// only when asked to.
void UseSharedThumbnails(bool on);

// The wrapper that takes a cell's decode of `picture` through the cache, when the cache is used and
// takes the picture's file; empty for a decode of the picture alone.
engine::DecodeWrapper CellThroughCache(const TIPicture& picture);

// For a cell whose picture is empty: when its file was read but is no picture, that is recorded in
// the cache by `queue`'s workers, once for each version of the file.
void CellUndecodable(engine::DecodeQueue& queue, const TIPicture& picture);
