// Pictures decoded ahead: the shown picture's neighbours on both sides are decoded on worker threads
// at the size the window will show them, and the bitmap of the picture stepped away from is kept,
// so that a step either way paints at once. The window's thread never decodes: a picture whose
// bitmap is not ready yet is drawn from what there is (nothing, or its bitmap of another size
// scaled) and again when the workers have made it.
#include "MainU.h"

#include "ThumbnailList.h"

#include <utility>

namespace {

// Decodes for the shown picture come first, then the visible cells of the thumbnail strip
// (TThumbnailList::CellPriority), then the next picture and the previous one, which only a step
// that may never come needs.
enum : int { ShownPriority = 0, NextPriority = 2, PreviousPriority = 3 };

TIPicture* shownPicture(const TImage* image) {
    return dynamic_cast<TIPicture*>(image->Picture.Graphic());
}

bool sameJob(const toolkit::DecodeJob& a, const toolkit::DecodeJob& b) {
    return a.Source == b.Source && a.Size == b.Size && a.Target == b.Target;
}

} // namespace

toolkit::DecodeJob TMF::FittedJob(const TIPicture* picture) const {
    if (!picture || picture->Empty() || !picture->Decoder()) return {};
    const QRect fit = Image->FitRect(picture->Width(), picture->Height());
    return picture->Decoder()->JobFor((QSizeF(fit.size()) * Image->devicePixelRatioF()).toSize());
}

bool TMF::ShownReady() const {
    TIPicture* shown = shownPicture(Image);
    if (!shown || !shown->Decoder()) return true; // nothing to wait for
    const toolkit::DecodeJob job = FittedJob(shown);
    const toolkit::PictureDecoder* d = shown->Decoder();
    return job.IsNull() || (!d->CachedBitmap().isNull() && d->CachedTarget() == job.Target &&
                            d->CachedSource() == job.Source);
}

void TMF::DrawShown(QPainter& painter, const QRect& rect) {
    TIPicture* shown = shownPicture(Image);
    if (!shown) return;
    toolkit::DecodeJob wanted;
    FShownComplete = shown->DrawKept(painter, rect, &wanted);
    if (!wanted.IsNull()) RequestShown(wanted);
}

void TMF::RequestShown(const toolkit::DecodeJob& job) {
    const int index = List->ItemIndex();
    if (FDecodeLater->isActive()) return; // a step key is still being pressed
    if (Zoom.Factor == 0 && sameJob(job, FittedJob(shownPicture(Image)))) {
        Decode(index, ShownPriority); // kept as a neighbour's once the picture is left
        return;
    }
    // A zoom step or a pan: only the latest decode matters.
    if (FShownTicket && List->Decodes()->Pending(FShownTicket) && sameJob(FShownJob, job)) return;
    if (FShownTicket) List->Decodes()->Cancel(FShownTicket);
    FShownJob = job;
    FShownTicket = List->Decodes()->Add(ShownPriority, job, {}, [this, index, job](const QImage& bitmap) {
        FShownTicket = 0;
        TIPicture* shown = shownPicture(Image);
        if (index != List->ItemIndex() || !shown || !shown->Decoder()) return;
        shown->Decoder()->Prime(job, bitmap);
        Image->update();
    });
}

void TMF::Decode(int index, int priority) {
    if (index < 0 || index >= List->Thumbnails()->Count()) return;
    TIPicture* picture = List->Thumbnails()->Items(index)->Picture();
    const toolkit::DecodeJob job = FittedJob(picture);
    if (job.IsNull()) return;
    toolkit::DecodeQueue* queue = List->Decodes();
    auto i = Ahead.find(index);
    if (i != Ahead.end()) {
        if (sameJob(i->second.Job, job) && (!i->second.Bitmap.isNull() || queue->Pending(i->second.Ticket))) {
            queue->SetPriority(i->second.Ticket, priority);
            return;
        }
        queue->Cancel(i->second.Ticket);
        Ahead.erase(i);
    }
    // A neighbour is decoded only while it is one, and only once the shown picture is painted: a
    // held step key never leaves decodes of pictures passed over waiting in the queue.
    auto wanted = [this, index] {
        const int shown = List->ItemIndex();
        const bool want = index == shown || (std::abs(index - shown) == 1 && ShownReady());
        if (!want) Ahead.erase(index);
        return want;
    };
    auto done = [this, index, job](const QImage& bitmap) {
        auto i = Ahead.find(index);
        if (i == Ahead.end() || !sameJob(i->second.Job, job)) return;
        i->second.Ticket = 0;
        i->second.Bitmap = bitmap;
        if (!bitmap.isNull()) {
            if (index == List->ItemIndex()) ServeShown(index);
            return;
        }
        Ahead.erase(i);
        // Bytes that do not decode are not asked for again by every paint.
        TIPicture* shown = shownPicture(Image);
        if (index == List->ItemIndex() && shown && shown->Decoder())
            shown->Decoder()->Prime(FittedJob(shown), bitmap);
    };
    Ahead[index] = {job, QImage(), 0, picture->PinBytes()};
    const int ticket = queue->Add(priority, job, wanted, done);
    auto j = Ahead.find(index);
    if (j != Ahead.end()) j->second.Ticket = ticket;
}

void TMF::ServeShown(int index) {
    TIPicture* shown = shownPicture(Image);
    auto i = Ahead.find(index);
    if (!shown || !shown->Decoder() || i == Ahead.end() || i->second.Bitmap.isNull()) return;
    // Planned by the thumbnail's decoder; the shown copy takes the bitmap as its own decode.
    const toolkit::DecodeJob own = FittedJob(shown);
    if (!sameJob(i->second.Job, own)) return;
    shown->Decoder()->Prime(own, i->second.Bitmap);
    Image->update();
    PrepareNeighbours(index);
}

void TMF::PrepareNeighbours(int index) {
    if (Zoom.Factor != 0 || !ShownReady()) return;
    Decode(index + 1, NextPriority);
    Decode(index - 1, PreviousPriority);
}

void TMF::KeepShown() {
    TIPicture* shown = shownPicture(Image);
    if (FShownIndex < 0 || !shown || !shown->Decoder() || !ShownReady()) return;
    auto i = Ahead.find(FShownIndex);
    if (i != Ahead.end()) List->Decodes()->Cancel(i->second.Ticket);
    Ahead[FShownIndex] = {FittedJob(shown), shown->Decoder()->CachedBitmap(), 0, shown->PinBytes()};
}

void TMF::ShowAhead(int index) {
    if (FShownTicket) List->Decodes()->Cancel(FShownTicket);
    FShownTicket = 0;
    FShownIndex = index;
    // Only the shown picture and its neighbours stay; a decode waiting for any other is dropped.
    for (auto i = Ahead.begin(); i != Ahead.end();) {
        if (std::abs(i->first - index) > 1) {
            List->Decodes()->Cancel(i->second.Ticket);
            i = Ahead.erase(i);
        } else {
            if (i->first != index) List->Decodes()->SetPriority(i->second.Ticket, PreviousPriority);
            ++i;
        }
    }
    if (Zoom.Factor != 0) return;
    auto i = Ahead.find(index);
    if (i != Ahead.end() && !i->second.Bitmap.isNull()) {
        ServeShown(index);
        return;
    }
    if (i != Ahead.end() && sameJob(i->second.Job, FittedJob(shownPicture(Image)))) return; // on its way
    // Steps coming faster than a decode (a held key) decode only the picture where they stop: the
    // decode begins once no step has followed for a moment.
    // A key that the system repeats says so, and its release says when it stopped; steps of other
    // kinds (a wheel, a touchpad) are a burst while they come closer together than StepRepeatMs.
    const bool repeating = FKeyRepeats || (FLastStep.isValid() && FLastStep.elapsed() < StepRepeatMs);
    FLastStep.start();
    if (repeating)
        FDecodeLater->start(FKeyRepeats ? HeldKeyMs : StepRepeatMs);
    else
        DecodeShown();
}

void TMF::KeyReleased() {
    // Only a held key ends with its release; quick taps, each let go, stay a burst.
    if (std::exchange(FKeyHeld, false) && FDecodeLater->isActive()) DecodeShown();
}

void TMF::DecodeShown() {
    FDecodeLater->stop();
    TIPicture* shown = shownPicture(Image);
    const toolkit::DecodeJob job = FittedJob(shown);
    if (job.IsNull() || ShownReady()) return;
    // At most one fitted decode, then its neighbours; one already on its way is not asked again.
    auto i = Ahead.find(List->ItemIndex());
    if (i == Ahead.end() || !sameJob(i->second.Job, job)) shown->Decoder()->Ask(job.Target);
    Decode(List->ItemIndex(), ShownPriority);
}

void TMF::PictureLoaded(int index) {
    // The first picture is decoded during the start-up wait, a new last one while it is next.
    if (std::abs(index - List->ItemIndex()) == 1 && ShownReady()) Decode(index, NextPriority);
}

// A new size of the image control (full screen, back, a resize) makes the bitmaps decoded ahead the
// wrong size: the shown picture is decoded again for its new size, then its neighbours.
void TMF::ImageResized() {
    if (List->ItemIndex() >= 0 && Zoom.Factor == 0) DecodeShown();
}
