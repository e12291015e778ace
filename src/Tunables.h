#pragma once
// The numbers that set how the viewer feels and what it may hold, each with the reason for its value.
// Settings that a user may change are INI keys instead (Settings.h).
//
// This header includes nothing of the program's, so that the toolkit and the engine can take theirs
// from here too.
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

// ---- Browsing ----

// Steps closer together than this are a burst, which decodes sharp only the picture where it stops
// (TStepRhythm, BrowseCache.h), and a step of a burst waits this long for the next before its
// picture's decode: a held key repeats 25 to 30 times a second, some 35 to 40 ms apart.
constexpr int StepRepeatMs = 45;
// A step of a key that the system repeats waits for the key's release, which starts its picture's
// decode, or this long at most: the repeats of a loaded machine may come later than StepRepeatMs and
// still be one burst, and a release that never reaches the window delays the picture little.
constexpr int HeldKeyMs = 300;
// A held key's release waits this long for a press of the same time, the server's repeat that the
// toolkit handed on as a release and a new press (TStepRhythm), before its picture's sharp decode
// starts: the press is sent with the release and is read within milliseconds, and a real release
// delays the picture by no more than this.
constexpr int ReleaseGraceMs = 15;

// ---- Mouse ----

// How far the pointer moves with the left button held before a zoomed picture pans by one
// MoveDelta step: a click's jitter never pans, a deliberate drag pans at once.
constexpr int DragStepPx = 50;

// ---- Memory ----

// Picture files held in memory, the pinned ones counted, when no INI file says otherwise. Holding
// them buys little: a file read again from the system's page cache costs a few milliseconds on a
// worker, against hundreds for its decode, and steps and the strip measured as fast with none
// (bench/README.md). 32 MB keeps the last few camera files, so that a folder on a slow disk is not
// read twice while its strip fills, nor again as the user goes back and forth over a few pictures.
constexpr int64_t ByteStoreBudgetMB = 32;

// The largest picture file that is read at all: the byte store holds a file whole while it is in
// use, and a camera's largest JPEGs stay far below this, while a file this large would take the
// memory of a thousand photos. Larger files are refused from their size, unread.
constexpr int PictureFileLimitMB = 256;

// ---- Decoding ----

// The workers that the window's decode queue keeps busy at most: the decode that the user waits
// for takes both when they are free, each making a band of its rows; a cell or a picture decoded
// ahead takes one and leaves the other to what is asked next.
constexpr int DecodeWorkers = 2;

namespace toolkit {

// The process's worker threads (Workers.h) at most. Each decode queue keeps to its own number of
// workers; this bounds only the queues gone and running at once, and the reads stuck on a share
// that stopped answering, each of which keeps its thread until it returns.
constexpr int WorkerThreads = 16;
// How long the end of the process waits for work still running: one decode of a huge picture. A
// file read that hangs on a network share is not waited for at all.
constexpr int WorkersEndMs = 3000;

} // namespace toolkit

namespace engine {

// The allocation limit given to Qt's image readers, in megabytes: far above any photograph's
// bitmap at the sizes drawn, and low enough that a file claiming giant dimensions is refused.
constexpr int ImageAllocationLimitMB = 256;
// What libjpeg may allocate for one decode of ours (JpegDecode.h): a few rows of a baseline JPEG, but
// a progressive one's coefficients for the whole picture until its last scan (128 bytes a block of
// 8 x 8: 144 MB for a 24 MP photo without chroma subsampling, about 36 times its file). The
// allocation limit, or this many bytes for each byte of the file where that is more (an honest file
// stays under it), never more than JpegMemoryMaxMB: a small file that claims a huge progressive
// picture is refused at once, not after allocating what it claims.
constexpr int64_t JpegMemoryPerFileByte = 64;
constexpr int64_t JpegMemoryMaxMB = 1024;
// The share of a decode's rows that the first of two workers decodes when they share one decode of
// a baseline JPEG (DecodeQueue): the second skips those rows, which costs it their entropy decoding,
// and decodes the rest. With a share e of a row's cost in entropy decoding, both cost the same at
// 1 / (2 - e). Measured at the fitted size of a 24 MP photo (bench_heap --decoders, each band's
// CPU time), e is some 0.55 to 0.6, with or without chroma subsampling, and the bands cost the same
// at 0.70 to 0.72 of the rows, each about 0.73 of the whole decode. (A 1/8 preview is nearly all
// entropy decoding: split, its bottom band costs 0.9 of the whole whatever the share.)
constexpr double SplitTopShare = 0.72;
// The most one decode step of a JPEG may allocate before the decoder splits it into bands: a
// bitmap of a 16-megapixel photograph fits in one step, a larger one is decoded in parts.
constexpr int64_t DecodeBandBudget = 64ll << 20;
// Bitmaps of thumbnail size (at most ThumbnailBitmapMax bytes each) that all decoders together
// keep for their next paint: a strip of ten thousand cells would otherwise keep hundreds of MB.
// A screen of the strip shows a dozen cells of some 40 KB (two dozen on a 4K screen, of up to four
// times that with HiDPI); 8 MB keeps some two hundred of them, the screen on show and the screens
// scrolled through just before, and cells scrolled further away are decoded again when they return.
constexpr int64_t ThumbnailBitmapMax = 256ll << 10;
constexpr int64_t ThumbnailBitmapBudget = 8ll << 20;

// A JPEG's entropy-coded data takes at least a bit for each 8 x 8 block. A small file that claims
// a huge picture (a cut transfer, or a lying header) would still make the decoder go through every
// block it claims, for seconds or minutes per paint, to show grey; past this many pixels such a
// file is taken for no picture. Below it even a claim that cannot hold costs only a short decode,
// and a cut photo still shows its top part.
constexpr long long UnbackedPixelsLimit = 256ll << 20;

// Below this, allocations come from the C library's heap: cells, texts, the decoders' small tables.
// Above, each is a mapping of its own: a 24 MP file's bytes (4 to 8 MB), the decodes' bitmaps (7 MB
// at full-HD size, 14 to 24 MB for the reduced step before it).
constexpr int MappedFromBytes = 1 << 20;

} // namespace engine
