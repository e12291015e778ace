#include "BrowseCache.h"

#include "Picture.h"
#include "ThumbnailList.h"
#include "Tunables.h"
#include "toolkit/Image.h"
#include "toolkit/Threads.h"

#include <QElapsedTimer>
#include <QPainter>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

using engine::DecodeJob;
using engine::DecodePriority;

namespace {

qint64 pixels(QSize s) {
    return s.isEmpty() ? 0 : qint64(s.width()) * s.height();
}

// `bitmap` at `size`, smoothly: enlarged with bilinear filtering, a few milliseconds even for a
// full-screen size (Qt's smooth enlargement takes ten times that), reduced by averaging.
QImage smoothlyScaled(const QImage& bitmap, QSize size) {
    if (bitmap.size() == size) return bitmap;
    if (bitmap.width() >= size.width() && bitmap.height() >= size.height())
        return bitmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black); // what a transparent picture shows through to
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(QPoint(0, 0), size), bitmap);
    return out;
}

TClock steadyClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

// ---- TStepRhythm ----

TStepRhythm::TStepRhythm(TClock clock)
    : FClock(std::move(clock)), FLastStep(std::numeric_limits<qint64>::min() / 2) {}

void TStepRhythm::KeyPressed(bool autoRepeat, int key, quint64 time) {
    // Nobody lets go of a key and presses it again within the same millisecond.
    const bool repeat = autoRepeat || (time != 0 && time == FReleasedAt && key == FReleasedKey);
    FKeyRepeats = repeat;
    FKeyHeld = FKeyHeld || repeat;
}

bool TStepRhythm::KeyReleased(int key, quint64 time) {
    FReleasedKey = key;
    FReleasedAt = time;
    // Only a held key ends with its release; quick taps, each let go, stay a burst.
    return std::exchange(FKeyHeld, false);
}

int TStepRhythm::Stepped() {
    const qint64 now = FClock();
    const bool burst = now - FLastStep < StepRepeatMs;
    FLastStep = now;
    // A step shown after its key's handling (once its file was read again) counts as the key's.
    if (FKeyRepeats || FKeyHeld) return HeldKeyMs;
    return burst ? StepRepeatMs : 0;
}

// ---- TBrowseCache ----

TBrowseCache::TBrowseCache(TThumbnailList* list, engine::DecodeQueue* decodes, toolkit::TImage* image,
                           TClock clock)
    : FList(list), FDecodes(decodes), FImage(image), FRhythm(clock ? std::move(clock) : steadyClock()) {
    FDecodeLater.setSingleShot(true);
    QObject::connect(&FDecodeLater, &QTimer::timeout, [this] { DecodeCurrent(); });
    FReleased.setSingleShot(true);
    QObject::connect(&FReleased, &QTimer::timeout, [this] {
        if (!FRhythm.Held() && FDecodeLater.isActive()) DecodeCurrent();
    });
}

TBrowseCache::~TBrowseCache() {
    Stop();
}

void TBrowseCache::Stop() {
    FStopped = true;
    FDecodeLater.stop();
    FReleased.stop();
    for (auto& [index, fitted] : FFitted)
        FDecodes->Cancel(fitted.Ticket);
    FFitted.clear();
    CancelPreviews();
    DropZoomed();
}

TIPicture* TBrowseCache::PictureAt(int index) const {
    if (index < 0 || index >= FList->Thumbnails()->Count()) return nullptr;
    TIPicture* picture = FList->Thumbnails()->Items(index)->Picture();
    return picture->Empty() || !picture->Decoder() ? nullptr : picture;
}

bool TBrowseCache::Zoomed() const {
    return FZoomMode;
}

QSize TBrowseCache::FittedTarget(const TIPicture* picture) const {
    // Zoomed, the control is larger than the window, whose size the picture is fitted to.
    const QWidget* window = FImage->parentWidget();
    const QSize view = Zoomed() && window ? window->size() : FImage->size();
    const QRect fit = toolkit::fitPicture(picture->Width(), picture->Height(), view.width(), view.height());
    return (QSizeF(fit.size()) * FImage->devicePixelRatioF()).toSize();
}

TBrowseCache::TFitted* TBrowseCache::Fitted(int index) {
    auto i = FFitted.find(index);
    return i == FFitted.end() ? nullptr : &i->second;
}

const TBrowseCache::TFitted* TBrowseCache::Fitted(int index) const {
    auto i = FFitted.find(index);
    return i == FFitted.end() ? nullptr : &i->second;
}

bool TBrowseCache::FittedCached() const {
    const TIPicture* picture = PictureAt(FCurrent);
    const TFitted* fitted = Fitted(FCurrent);
    return picture && fitted && fitted->Job.Origin == FCurrentOrigin && !fitted->Bitmap.isNull() &&
           fitted->Job.Target == FittedTarget(picture);
}

bool TBrowseCache::FittedPending(int row) const {
    const TFitted* fitted = Fitted(row);
    return fitted && fitted->Ticket && FDecodes->Pending(fitted->Ticket);
}

TBrowseCache::TBitmapBytes TBrowseCache::BitmapBytes() const {
    TBitmapBytes bytes;
    for (const auto& [index, fitted] : FFitted)
        (index == FCurrent ? bytes.Current : bytes.Neighbours) += fitted.Bitmap.sizeInBytes();
    bytes.Preview = FPreview.sizeInBytes() + FSmall.sizeInBytes();
    bytes.Zoomed = FZoomed.Bitmap.sizeInBytes();
    // What the area shows is mostly one of the above, shared.
    for (const QImage* screen : {&FScreen.Bitmap, &FBefore.Bitmap}) {
        bool shared = screen->isNull() || screen->cacheKey() == FPreview.cacheKey();
        for (const auto& [index, fitted] : FFitted)
            shared = shared || screen->cacheKey() == fitted.Bitmap.cacheKey();
        if (!shared) bytes.OnScreen += screen->sizeInBytes();
    }
    return bytes;
}

void TBrowseCache::Show(int index) {
    toolkit::assertWindowThread("TBrowseCache::Show");
    const int wait = FRhythm.Stepped();
    TIPicture* picture = PictureAt(index);
    FCurrent = index;
    FCurrentOrigin = picture ? picture->Decoder()->Id() : 0;
    FCurrentPin = picture ? picture->PinBytes() : engine::TBytePin();
    ++FSerial;
    FDecodesForCurrent = 0;
    FPreview = QImage();
    FPreviewSource = 0;
    FDecodeLater.stop();
    DropZoomed();
    // Only the current picture and its neighbours stay; decodes waiting for any other are dropped.
    // In a burst the neighbours' unfinished decodes go too, running or not: the workers are the
    // previews' until the key stops.
    engine::DecodeQueue* queue = FDecodes;
    for (auto i = FFitted.begin(); i != FFitted.end();) {
        const TIPicture* p = PictureAt(i->first);
        const bool unfinishedNeighbour =
            wait > 0 && i->first != index && i->second.Bitmap.isNull() && !i->second.Failed;
        if (std::abs(i->first - index) > 1 || !p || p->Decoder()->Id() != i->second.Job.Origin ||
            unfinishedNeighbour) {
            queue->Cancel(i->second.Ticket);
            i = FFitted.erase(i);
            continue;
        }
        if (i->first != index)
            queue->SetPriority(i->second.Ticket,
                               int(i->first > index ? DecodePriority::Next : DecodePriority::Previous));
        ++i;
    }
    FImage->update();
    if (!picture || Zoomed() || FStopped) return;
    const bool cached = FittedCached();
    // The preview's source is taken before the decode is asked for (which drops a fitted bitmap
    // of another size) and enlarged after it, so that the decode does not wait for the enlarging.
    const QImage source = cached ? QImage() : PreviewSource();
    // A decode already on its way keeps its place; anything else waits until a burst has stopped,
    // and meanwhile a quick look at the picture is decoded when nothing of it is at hand.
    const TFitted* fitted = Fitted(index);
    const bool onItsWay = fitted && fitted->Ticket && queue->Pending(fitted->Ticket);
    if (wait > 0 && !onItsWay) {
        FDecodeLater.start(wait);
        if (!cached && source.isNull()) RequestPreview(index);
    } else {
        DecodeCurrent();
    }
    if (cached)
        SetScreen(index, Fitted(index)->Bitmap, true, FSerial);
    else if (MakePreview(source))
        SetScreen(index, FPreview, false, FSerial);
}

void TBrowseCache::DecodeCurrent() {
    FDecodeLater.stop();
    // The burst has stopped: the workers are the sharp picture's.
    CancelPreviews();
    if (FStopped || Zoomed() || !PictureAt(FCurrent)) return;
    if (FittedCached())
        DecodeNeighbours();
    else
        Request(FCurrent, DecodePriority::Current);
}

void TBrowseCache::DecodeNeighbours() {
    if (FStopped || Zoomed() || !FittedCached()) return;
    Request(FCurrent + 1, DecodePriority::Next);
    Request(FCurrent - 1, DecodePriority::Previous);
}

void TBrowseCache::Request(int index, DecodePriority priority) {
    TIPicture* picture = PictureAt(index);
    if (FStopped || !picture || picture->Decoder()->Undecodable()) return;
    DecodeJob job = picture->Decoder()->JobFor(FittedTarget(picture), false);
    if (job.IsNull()) return;
    // What the area waits for takes both workers when they are free; pictures decoded ahead take
    // one, and leave the other to the next thing the user asks for.
    job.Split = priority == DecodePriority::Current;
    engine::DecodeQueue* queue = FDecodes;
    bool resplit = false;
    if (auto i = FFitted.find(index); i != FFitted.end()) {
        TFitted& fitted = i->second;
        if (fitted.Job.SameShape(job)) {
            if (!fitted.Bitmap.isNull() || fitted.Failed) return;
            // One decoded ahead and still waiting is asked again, split, when it becomes current.
            resplit = job.Split && !fitted.Job.Split && queue->Pending(fitted.Ticket) &&
                      !queue->Started(fitted.Ticket);
            if (queue->Pending(fitted.Ticket) && !resplit) {
                queue->SetPriority(fitted.Ticket, int(priority));
                return;
            }
        }
        queue->Cancel(fitted.Ticket);
        FFitted.erase(i);
    }
    const DecodeJob shape = job.Shape();
    TFitted& fitted = FFitted[index];
    fitted.Job = shape;
    fitted.Pin = picture->PinBytes();
    if (index == FCurrent && !resplit) ++FDecodesForCurrent;
    // A neighbour is decoded only while it is one and the current picture is sharp: a burst of
    // steps never leaves decodes of pictures passed over waiting in the queue. Before the first
    // picture is shown, the first row is the one to come.
    auto wanted = [this, index, shape] {
        const bool want = !FStopped && (index == FCurrent || (FCurrent < 0 && index == 0) ||
                                        (std::abs(index - FCurrent) == 1 && FittedCached()));
        auto i = FFitted.find(index);
        if (!want && i != FFitted.end() && i->second.Job.SameShape(shape) && i->second.Bitmap.isNull())
            FFitted.erase(i);
        return want;
    };
    auto done = [this, index, shape](const QImage& bitmap) { Landed(index, shape, bitmap); };
    const int ticket = queue->Add(int(priority), job, wanted, done);
    if (TFitted* added = Fitted(index); added && added->Job.SameShape(shape)) added->Ticket = ticket;
}

void TBrowseCache::Landed(int index, const DecodeJob& shape, const QImage& bitmap) {
    TFitted* fitted = Fitted(index);
    // Results are matched by the picture (the decoder) they were made from, not by row and size.
    if (!fitted || !fitted->Job.SameShape(shape)) return;
    fitted->Ticket = 0;
    if (bitmap.isNull()) {
        // Not asked for again at every paint.
        fitted->Failed = true;
        fitted->Pin = engine::TBytePin();
        Failed(index);
        return;
    }
    fitted->Bitmap = bitmap;
    if (index != FCurrent) return;
    if (FittedCached()) {
        FPreview = QImage();
        FPreviewSource = 0;
        SetScreen(index, bitmap, true, FSerial);
    } else if (MakePreview(PreviewSource())) { // made for a size the window no longer has
        SetScreen(index, FPreview, false, FSerial);
    }
    if (!FDecodeLater.isActive()) DecodeNeighbours();
}

void TBrowseCache::RequestPreview(int index) {
    TIPicture* picture = PictureAt(index);
    if (FStopped || !picture || picture->Decoder()->Undecodable()) return;
    const DecodeJob job = picture->Decoder()->PreviewJob();
    if (job.IsNull()) return;
    engine::DecodeQueue* queue = FDecodes;
    // One quick decode waits at most, the newest step's: those of pictures stepped past are dropped
    // before they start, while those running go on, to be shown late rather than never.
    for (auto i = FPreviewAsks.begin(); i != FPreviewAsks.end();) {
        if (!queue->Started(i->Ticket)) {
            queue->Cancel(i->Ticket);
            i = FPreviewAsks.erase(i);
        } else {
            ++i;
        }
    }
    const int serial = FSerial;
    const quint64 origin = FCurrentOrigin;
    auto wanted = [this, index, serial, origin] {
        const bool want = !FStopped && !Zoomed() && serial == FSerial && origin == FCurrentOrigin;
        if (!want) std::erase_if(FPreviewAsks, [&](const TPreviewAsk& a) { return a.Serial == serial; });
        return want && index == FCurrent;
    };
    auto done = [this, index, serial, shape = job.Shape()](const QImage& bitmap) {
        PreviewLanded(index, serial, shape, bitmap);
    };
    FPreviewAsks.push_back({queue->Add(int(DecodePriority::Preview), job, wanted, done), index, serial});
}

void TBrowseCache::PreviewLanded(int index, int serial, const DecodeJob& shape, const QImage& bitmap) {
    std::erase_if(FPreviewAsks, [&](const TPreviewAsk& a) { return a.Serial == serial; });
    const TIPicture* picture = PictureAt(index);
    if (FStopped || !picture || picture->Decoder()->Id() != shape.Origin) return;
    if (bitmap.isNull()) {
        Failed(index);
        return;
    }
    FSmall = bitmap;
    FSmallRow = index;
    FSmallOrigin = shape.Origin;
    if (Zoomed()) return;
    if (index == FCurrent && shape.Origin == FCurrentOrigin) {
        if (FittedCached() || pixels(bitmap.size()) <= FPreviewSource) return;
        if (MakePreview(bitmap)) SetScreen(index, FPreview, false, serial);
    } else if (serial > FScreen.Serial) {
        // Behind the key, but newer than what is shown: the pictures go by as fast as they decode.
        const QSize target = FittedTarget(picture);
        if (!target.isEmpty()) SetScreen(index, smoothlyScaled(bitmap, target), false, serial);
    }
}

void TBrowseCache::CancelPreviews() {
    for (const TPreviewAsk& ask : FPreviewAsks)
        FDecodes->Cancel(ask.Ticket);
    FPreviewAsks.clear();
}

void TBrowseCache::SetScreen(int row, const QImage& bitmap, bool final, int serial) {
    const bool changed = row != FScreen.Row;
    if (changed) FBefore = FScreen;
    const TIPicture* picture = PictureAt(row);
    FScreen.Row = row;
    FScreen.Origin = picture ? picture->Decoder()->Id() : 0;
    FScreen.Picture = picture ? QSize(picture->Width(), picture->Height()) : QSize();
    FScreen.Target = picture ? FittedTarget(picture) : QSize();
    FScreen.Bitmap = bitmap;
    FScreen.Final = final;
    FScreen.Serial = serial;
    FImage->update();
    if (changed && OnShown) OnShown(row);
}

void TBrowseCache::Failed(int index) {
    if (TIPicture* picture = PictureAt(index)) picture->Decoder()->SetUndecodable();
    if (FStopped || index != FCurrent) return;
    // The picture cannot be shown. What showed before it stays, and is the current picture again;
    // a preview of the failed one (its camera's thumbnail) gives way to it.
    if (FScreen.Row == index) {
        const TIPicture* before = PictureAt(FBefore.Row);
        FScreen = before && before->Decoder()->Id() == FBefore.Origin ? FBefore : TScreen();
        FBefore = TScreen();
        if (OnShown) OnShown(FScreen.Row);
    }
    FDecodeLater.stop();
    CancelPreviews();
    DropZoomed();
    TIPicture* shown = PictureAt(FScreen.Row);
    FCurrent = FScreen.Row;
    FCurrentOrigin = shown ? shown->Decoder()->Id() : 0;
    FCurrentPin = shown ? shown->PinBytes() : engine::TBytePin();
    FPreview = QImage();
    FPreviewSource = 0;
    FImage->update();
    if (OnFailed) OnFailed(index);
    if (shown && !FScreen.Final) DecodeCurrent();
}

void TBrowseCache::PictureLoaded(int index) {
    // The first picture is decoded during the start-up wait, a new last one while it is next.
    if (FCurrent < 0 && index == 0)
        Request(0, DecodePriority::Next);
    else if (std::abs(index - FCurrent) == 1 && !FDecodeLater.isActive())
        DecodeNeighbours();
}

void TBrowseCache::Resized() {
    // A new size (full screen, back) makes the fitted bitmaps the wrong size: the current picture is
    // shown from its old one, scaled, and decoded again for its new size, then its neighbours.
    if (FStopped || Zoomed() || FCurrent < 0 || FittedCached()) return;
    const QImage source = PreviewSource();
    DecodeCurrent();
    if (MakePreview(source)) SetScreen(FCurrent, FPreview, false, FSerial);
    FImage->update();
}

void TBrowseCache::ZoomEnded() {
    DropZoomed();
    FImage->update();
    if (FittedCached()) {
        SetScreen(FCurrent, Fitted(FCurrent)->Bitmap, true, FSerial);
        return;
    }
    const QImage source = PreviewSource();
    DecodeCurrent();
    if (MakePreview(source)) SetScreen(FCurrent, FPreview, false, FSerial);
}

void TBrowseCache::KeyReleased(int key, quint64 time) {
    // The sharp decode waits a moment, in which a press of the release's time would cancel it
    // along with the previews under way.
    if (FRhythm.KeyReleased(key, time) && FDecodeLater.isActive()) FReleased.start(ReleaseGraceMs);
}

QImage TBrowseCache::PreviewSource() const {
    const TIPicture* picture = PictureAt(FCurrent);
    if (!picture) return {};
    const engine::PictureDecoder* decoder = picture->Decoder();
    // The largest of what there is of this very picture.
    QImage best;
    if (const TFitted* fitted = Fitted(FCurrent); fitted && fitted->Job.Origin == FCurrentOrigin)
        best = fitted->Bitmap; // of another size: the window changed size
    if (FScreen.Row == FCurrent && FScreen.Origin == FCurrentOrigin &&
        pixels(FScreen.Bitmap.size()) > pixels(best.size()))
        best = FScreen.Bitmap;
    if (FSmallRow == FCurrent && FSmallOrigin == FCurrentOrigin &&
        pixels(FSmall.size()) > pixels(best.size()))
        best = FSmall;
    const QImage& cell = decoder->CachedBitmap();
    if (decoder->CachedSource() == QRect(QPoint(0, 0), decoder->Size()) &&
        pixels(cell.size()) > pixels(best.size()))
        best = cell;
    // The camera's thumbnail only with the picture's proportions: a stale one of another shape
    // (black bars, a crop made since) is never stretched over the window.
    const QSize exif = decoder->ExifThumbnailSize();
    if (pixels(exif) > pixels(best.size()) && engine::sameProportions(exif, decoder->Size()))
        if (QImage thumbnail = decoder->ExifThumbnail(); !thumbnail.isNull()) best = std::move(thumbnail);
    return best;
}

bool TBrowseCache::MakePreview(const QImage& source) {
    FPreview = QImage();
    FPreviewSource = 0;
    const TIPicture* picture = PictureAt(FCurrent);
    if (!picture || source.isNull()) return false;
    const QSize target = FittedTarget(picture);
    if (target.isEmpty()) return false;
    FPreviewSource = pixels(source.size());
    FPreview = smoothlyScaled(source, target);
    return true;
}

void TBrowseCache::CellDecoded(const TIPicture* picture) {
    // A cell of the current picture came in while it has no better preview: it is one now.
    if (FStopped || Zoomed() || FCurrent < 0 || picture != PictureAt(FCurrent) || FittedCached()) return;
    if (pixels(picture->Decoder()->CachedBitmap().size()) <= FPreviewSource) return;
    if (MakePreview(PreviewSource())) SetScreen(FCurrent, FPreview, false, FSerial);
}

void TBrowseCache::DrawBitmap(QPainter& painter, const QRectF& rect, const QImage& bitmap) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect, bitmap);
    painter.restore();
}

void TBrowseCache::Draw(QPainter& painter, const QRect& rect) {
    toolkit::assertWindowThread("TBrowseCache::Draw");
    FLastPaintFinal = FLastPaintPreview = false;
    if (Zoomed()) {
        DrawZoomed(painter, rect);
        return;
    }
    if (FScreen.Bitmap.isNull()) return;
    // `rect` lays out the current picture; another one on screen is laid out by its own size. A
    // bitmap made for another size (the window grew) is stretched until its successor comes.
    const bool current = FScreen.Row == FCurrent && FScreen.Origin == FCurrentOrigin;
    const QRect where = current ? rect : FImage->FitRect(FScreen.Picture.width(), FScreen.Picture.height());
    const QSize target = (QSizeF(where.size()) * FImage->devicePixelRatioF()).toSize();
    const bool exact = current && FScreen.Target == target;
    FLastPaintFinal = exact && FScreen.Final;
    FLastPaintPreview = exact && !FScreen.Final;
    DrawBitmap(painter, where, FScreen.Bitmap);
}

void TBrowseCache::DrawZoomed(QPainter& painter, const QRect& rect) {
    const TIPicture* picture = PictureAt(FCurrent);
    if (!picture) return;
    const QSize size = picture->Decoder()->Size();
    const qreal dpr = FImage->devicePixelRatioF();
    // What can be seen of the control: the part inside the window and inside this paint.
    QRectF visible(rect);
    if (const QWidget* window = FImage->parentWidget())
        visible &= QRectF(window->rect().translated(-FImage->pos()));
    if (painter.hasClipping()) visible &= painter.clipBoundingRect();
    if (visible.isEmpty() || size.isEmpty()) return;
    const QSizeF target = QSizeF(rect.size()) * dpr;
    const QRectF visiblePx((visible.topLeft() - QPointF(rect.topLeft())) * dpr, visible.size() * dpr);
    const double sx = target.width() / size.width(), sy = target.height() / size.height();
    const QRect needed =
        QRectF(visiblePx.x() / sx, visiblePx.y() / sy, visiblePx.width() / sx, visiblePx.height() / sy)
            .toAlignedRect() &
        QRect(QPoint(0, 0), size);
    auto placed = [&](const QRect& source) {
        return QRectF(rect.x() + source.x() * sx / dpr, rect.y() + source.y() * sy / dpr,
                      source.width() * sx / dpr, source.height() * sy / dpr);
    };
    const bool sharp =
        !FZoomed.Bitmap.isNull() && FZoomed.Target == target.toSize() && FZoomed.Source.contains(needed);
    if (!sharp) {
        // Shown at once from what there is, scaled: the whole picture, and over it the part
        // decoded for the last zoom step or pan; sharpened when the finer decode arrives.
        const TFitted* fitted = Fitted(FCurrent);
        const bool screen = FScreen.Row == FCurrent && FScreen.Origin == FCurrentOrigin;
        const QImage& whole = fitted && fitted->Job.Origin == FCurrentOrigin && !fitted->Bitmap.isNull()
                                  ? fitted->Bitmap
                              : screen ? FScreen.Bitmap
                                       : FPreview;
        if (!whole.isNull()) DrawBitmap(painter, rect, whole);
        RequestZoomed(picture, target, visiblePx);
    }
    if (!FZoomed.Bitmap.isNull()) DrawBitmap(painter, placed(FZoomed.Source), FZoomed.Bitmap);
    FLastPaintFinal = sharp;
}

void TBrowseCache::RequestZoomed(const TIPicture* picture, QSizeF target, QRectF visible) {
    if (FStopped) return;
    const DecodeJob job = picture->Decoder()->PartJob(target, visible);
    if (job.IsNull() || job.SameShape(FZoomed.Failed)) return;
    engine::DecodeQueue* queue = FDecodes;
    // Only the latest zoom step or pan matters.
    if (FZoomed.Ticket && queue->Pending(FZoomed.Ticket) && FZoomed.Asked.SameShape(job)) return;
    queue->Cancel(FZoomed.Ticket);
    FZoomed.Asked = job.Shape();
    FZoomed.Ticket = queue->Add(int(DecodePriority::Current), job, {},
                                [this, asked = FZoomed.Asked](const QImage& bitmap) {
                                    if (asked.Origin != FCurrentOrigin || !asked.SameShape(FZoomed.Asked))
                                        return;
                                    FZoomed.Ticket = 0;
                                    FZoomed.Asked = {};
                                    if (bitmap.isNull()) {
                                        FZoomed.Failed = asked;
                                        Failed(FCurrent);
                                        return;
                                    }
                                    FZoomed.Bitmap = bitmap;
                                    FZoomed.Source = asked.Source;
                                    FZoomed.Target = asked.Target;
                                    FImage->update();
                                });
}

void TBrowseCache::DropZoomed() {
    FDecodes->Cancel(FZoomed.Ticket);
    FZoomed = TZoomed();
}
