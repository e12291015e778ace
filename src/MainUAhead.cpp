// Decoding the next picture ahead: while one picture is shown, the next one is decoded on a worker
// thread at the size the window will show it, and handed to the image control when it is shown
// (the first picture is decoded this way during the start-up wait).
#include "MainU.h"

#include "ThumbnailList.h"

#include <QThreadPool>
#include <atomic>
#include <future>

namespace {

TIPicture* shownPicture(const TImage* image) {
    return dynamic_cast<TIPicture*>(image->Picture.Graphic());
}

toolkit::DecodeJob jobFor(const TImage* image, const TIPicture* picture) {
    if (!picture || picture->Empty() || !picture->Decoder()) return {};
    const QRect fit = image->FitRect(picture->Width(), picture->Height());
    return picture->Decoder()->JobFor((QSizeF(fit.size()) * image->devicePixelRatioF()).toSize());
}

} // namespace

void TMF::PrepareNext(int index) {
    if (index < 0 || index >= List->Thumbnails()->Count() || Zoom.Factor != 0) return;
    const toolkit::DecodeJob job = jobFor(Image, List->Thumbnails()->Items(index)->Picture());
    if (job.IsNull()) return;
    if (Ahead.Index == index && Ahead.Job.Source == job.Source && Ahead.Job.Size == job.Size) return;
    if (Ahead.Wanted) *Ahead.Wanted = false; // a decode not begun yet for another picture is skipped

    // The worker touches nothing but its own copy of the job and the promise of its bitmap.
    auto promise = std::make_shared<std::promise<QImage>>();
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    Ahead = {index, job, promise->get_future().share(), wanted};
    QThreadPool::globalInstance()->start([job, promise, wanted] {
        QImage bitmap;
        try {
            if (*wanted) bitmap = job.Run();
        } catch (...) {
            // no bitmap: the paint decodes for itself
        }
        promise->set_value(std::move(bitmap));
    });
}

void TMF::UsePreparedBitmap(int index) {
    if (Ahead.Index != index || !Ahead.Bitmap.valid()) return;
    TIPicture* shown = shownPicture(Image);
    const toolkit::DecodeJob job = jobFor(Image, shown);
    // A decode still running is waited for: it ends sooner than the same decode begun afresh by
    // the paint would.
    if (!job.IsNull() && job.Source == Ahead.Job.Source && job.Size == Ahead.Job.Size) {
        QImage bitmap = Ahead.Bitmap.get();
        if (!bitmap.isNull()) shown->Decoder()->Prime(job, std::move(bitmap));
    }
    Ahead = {};
}

// A new size of the image control (full screen, back, a resize) makes the bitmap decoded ahead the
// wrong size: the next picture is decoded again for the size it will now be shown at.
void TMF::ImageResized() {
    if (List->ItemIndex() >= 0) PrepareNext(List->ItemIndex() + 1);
}
