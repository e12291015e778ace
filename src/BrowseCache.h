#pragma once
// TBrowseCache: every bitmap that the picture area is drawn from while browsing, and the decodes
// that make them. The window tells it which picture of the thumbnail strip is current, what the
// keys do, when zoom mode begins and ends and when a cell's bitmap has come, and lets it paint the
// image control; it tells the window which picture the area shows, so that the strips always name
// that one, and which one cannot be shown.
//
// What it keeps, each for as long as stated, each pinning its picture's bytes in the byte store:
// - the fitted bitmaps (the picture at the size the window shows it) of the current picture and of
//   its two neighbours, decoded ahead or kept from the picture stepped away from; one of a picture
//   further away is let go at the step;
// - the preview, while the current picture's fitted bitmap is not here: the best bitmap of that
//   picture already at hand (its strip cell's, the camera's EXIF thumbnail when it has the
//   picture's proportions, a quick decode at an eighth of its size, or its fitted bitmap of
//   another size) smoothly scaled to the fitted size;
// - while zoomed, the part of the picture decoded at the zoomed size; let go when zoom mode ends;
// - the screen: what the area shows now and of which picture. Until something of the current
//   picture is at hand the picture before stays (never a black window); during a burst of steps the
//   quick decodes of the pictures passed over are shown as they come, never an older one after a
//   newer one.
// The picture on screen is always decoded from the file's own pixels; the camera's thumbnail serves
// only as a preview.
//
// Decodes run on the workers of the window's queue, which the strip's cells share, ordered by
// DecodePriority, and their results are matched to the picture they were made from (the decoder
// that planned them), never by row or size alone. A burst of steps (a held key, quick taps, a fast
// wheel) decodes sharp only the picture where it stops; TStepRhythm tells a burst from a single step.
// A decode of a picture's own pixels that fails marks the picture undecodable; when it is the
// current one, the picture on screen before becomes the current one again.
//
// Lives on the window's thread and is used only there. The window owns it and the queue it is
// handed; it must go before that queue (it cancels its decodes when it goes).
#include "engine/ByteStore.h"
#include "engine/DecodeQueue.h"
#include "engine/PictureDecoder.h"

#include <QImage>
#include <QRect>
#include <QTimer>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QPainter;
class TIPicture;
class TThumbnailList;
namespace toolkit {
class TImage;
}

// Milliseconds from any fixed start; tests pass their own.
using TClock = std::function<qint64()>;

// Tells a burst of steps from a single step. A key the system repeats says so, and its release says
// when the burst stopped; steps of other kinds are a burst while they come closer together than
// StepRepeatMs. An X server that repeats a key sends a release and a press of the same time; the
// toolkit marks the press as a repeat only when it has read both by then, which a loaded machine
// often has not, so a press that comes at the time of the release before it counts as a repeat too.
// Its periods, StepRepeatMs, HeldKeyMs and ReleaseGraceMs, are in Tunables.h.
class TStepRhythm {
public:
    explicit TStepRhythm(TClock clock);
    void SetClock(TClock clock) { FClock = std::move(clock); }
    // Around the handling of a key press; `autoRepeat` when the system repeated the key. `time` is
    // the event's (0: unknown).
    void KeyPressed(bool autoRepeat, int key = 0, quint64 time = 0);
    void KeyHandled() { FKeyRepeats = false; }
    // A key was let go; true when it ends a held key (one that the system had repeated).
    bool KeyReleased(int key = 0, quint64 time = 0);
    // A key that the system repeats is down, as far as is known.
    bool Held() const { return FKeyHeld; }
    // A step happened: how long to wait before decoding its picture, 0 for at once.
    int Stepped();

private:
    TClock FClock;
    qint64 FLastStep;
    bool FKeyRepeats = false; // the key being handled is one that the system repeats
    bool FKeyHeld = false;    // the system has repeated a key since it was last let go
    int FReleasedKey = 0;     // the last key let go, and when
    quint64 FReleasedAt = 0;
};

class TBrowseCache {
public:
    TBrowseCache(TThumbnailList* list, engine::DecodeQueue* decodes, toolkit::TImage* image,
                 TClock clock = {});
    ~TBrowseCache();
    TBrowseCache(const TBrowseCache&) = delete;
    TBrowseCache& operator=(const TBrowseCache&) = delete;

    // ---- What the window tells it ----
    // Row `index` of the strip is the picture on screen now: its copy is in the image control.
    void Show(int index);
    // A thumbnail was added at `index`.
    void PictureLoaded(int index);
    // The image control changed size.
    void Resized();
    // Zoom mode begins (true) or ends (false). Told before the image control grows past the window
    // or fills it again, so that the resize between is taken as zoom mode's: zoomed, the control is
    // placed by the window and the picture stays fitted to the window.
    void SetZoomed(bool zoomed) { FZoomMode = zoomed; }
    // Zoom mode has ended and the image control fills the window again.
    void ZoomEnded();
    // A cell of the strip has its bitmap now: that of `picture`, which its decoder keeps.
    void CellDecoded(const TIPicture* picture);
    // Keys, around the window's handling of them.
    void KeyPressed(bool autoRepeat, int key = 0, quint64 time = 0) {
        FRhythm.KeyPressed(autoRepeat, key, time);
    }
    void KeyHandled() { FRhythm.KeyHandled(); }
    void KeyReleased(int key = 0, quint64 time = 0);
    // The window is closing: nothing more is decoded.
    void Stop();
    // The clock that tells bursts of steps from single steps (tests set their own).
    void SetClock(TClock clock) { FRhythm.SetClock(std::move(clock)); }

    // ---- What it tells the window ----
    // The picture area shows row `row` now (its preview or itself; -1: nothing).
    std::function<void(int row)> OnShown;
    // Row `row`'s picture cannot be shown; the picture on screen, if any, is the current one again.
    std::function<void(int row)> OnFailed;

    // Paints the picture area; `rect` is where the image control draws its picture.
    void Draw(QPainter& painter, const QRect& rect);

    // ---- What it has ----
    int Current() const { return FCurrent; }  // the row being shown, -1 before the first
    int Shown() const { return FScreen.Row; } // the row whose bitmap the area shows, -1 for none
    // The current picture's bitmap at its fitted size is here.
    bool FittedCached() const;
    // The last paint drew the current picture as it should be, sharp: not a preview, a scaled
    // stand-in or the old picture.
    bool LastPaintFinal() const { return FLastPaintFinal; }
    // The last paint drew the current picture's preview.
    bool LastPaintPreview() const { return FLastPaintPreview; }
    // A fitted decode of row `row` waits or runs.
    bool FittedPending(int row) const;
    // Fitted decodes asked for the current picture since it came on screen.
    int DecodesForCurrent() const { return FDecodesForCurrent; }
    // The bytes of the bitmaps it keeps, by what they are for; a bitmap shared by two counts once.
    struct TBitmapBytes {
        qint64 Current = 0, Neighbours = 0, Preview = 0, Zoomed = 0, OnScreen = 0;
    };
    TBitmapBytes BitmapBytes() const;

private:
    struct TFitted {
        engine::DecodeJob Job; // its shape: part, size, and Origin, the decoder (picture) it is of
        QImage Bitmap;
        int Ticket = 0;
        bool Failed = false;
        engine::TBytePin Pin;
    };
    // What the picture area shows.
    struct TScreen {
        int Row = -1;
        quint64 Origin = 0;
        QSize Picture; // the picture's size, by which it is laid out in the control
        QSize Target;  // the device size of the fitted picture that the bitmap was made for
        QImage Bitmap;
        bool Final = false; // the current picture decoded at its fitted size, not a preview
        int Serial = 0;     // of the step that made its row current
    };
    // A quick decode asked for during a burst of steps.
    struct TPreviewAsk {
        int Ticket, Row, Serial;
    };
    struct TZoomed {
        QImage Bitmap;
        QRect Source;            // the part of the picture that the bitmap holds
        QSize Target;            // the device size of the control it was decoded for
        engine::DecodeJob Asked; // the decode on its way, its shape only
        int Ticket = 0;
        engine::DecodeJob Failed; // a decode that gave nothing, not asked for again
    };

    TIPicture* PictureAt(int index) const;
    bool Zoomed() const;
    QSize FittedTarget(const TIPicture* picture) const;
    TFitted* Fitted(int index);
    const TFitted* Fitted(int index) const;
    // Asks for the fitted decode of row `index`, unless it is here or on its way.
    void Request(int index, engine::DecodePriority priority);
    void Landed(int index, const engine::DecodeJob& shape, const QImage& bitmap);
    void DecodeCurrent();
    void DecodeNeighbours();
    void RequestPreview(int index);
    void PreviewLanded(int index, int serial, const engine::DecodeJob& shape, const QImage& bitmap);
    void CancelPreviews();
    // The area shows row `row` now, from `bitmap`.
    void SetScreen(int row, const QImage& bitmap, bool final, int serial);
    // A decode of row `index`'s own pixels gave nothing.
    void Failed(int index);
    // The largest bitmap at hand of the current picture; null when there is none.
    QImage PreviewSource() const;
    // The preview of the current picture, enlarged from `source`; false when it is null.
    bool MakePreview(const QImage& source);
    void DrawZoomed(QPainter& painter, const QRect& rect);
    void RequestZoomed(const TIPicture* picture, QSizeF target, QRectF visible);
    void DropZoomed();
    void DrawBitmap(QPainter& painter, const QRectF& rect, const QImage& bitmap);

    TThumbnailList* FList;
    engine::DecodeQueue* FDecodes;
    toolkit::TImage* FImage;
    TStepRhythm FRhythm;
    QTimer FDecodeLater; // the current picture's decode, once a burst of steps has stopped
    QTimer FReleased;    // a held key's release, unless the system's repeat goes on
    bool FStopped = false;
    bool FZoomMode = false; // as the window told it (SetZoomed)

    int FCurrent = -1;
    quint64 FCurrentOrigin = 0;
    int FSerial = 0;              // counts the steps
    engine::TBytePin FCurrentPin; // the picture on screen keeps its bytes
    int FDecodesForCurrent = 0;
    std::map<int, TFitted> FFitted; // by row: the current picture and its neighbours
    QImage FPreview;                // at the current picture's fitted size
    qint64 FPreviewSource = 0;      // the pixels of what it was scaled from
    TZoomed FZoomed;
    TScreen FScreen, FBefore; // what the area shows, and what it showed before that picture came
    std::vector<TPreviewAsk> FPreviewAsks;
    // The last quick decode that came in, of row FSmallRow's picture FSmallOrigin.
    QImage FSmall;
    int FSmallRow = -1;
    quint64 FSmallOrigin = 0;
    bool FLastPaintFinal = false;
    bool FLastPaintPreview = false;
};
