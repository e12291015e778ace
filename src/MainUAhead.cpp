// Decoding the next picture ahead: while one picture is shown, the next one is decoded on a worker
// thread at the size the window will show it, and handed to the image control when it is shown.
#include "MainU.h"

#include "ThumbnailList.h"

#include <QCoreApplication>
#include <QThreadPool>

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
    Ahead = {index, job, {}, ++Ahead.Generation};

    // The worker touches nothing but its own copy of the job; the bitmap comes back as an event
    // of the window's thread, and is dropped if the window has gone or moved on.
    std::weak_ptr<int> alive = FAlive;
    const uint64_t generation = Ahead.Generation;
    TMF* self = this;
    QThreadPool::globalInstance()->start([job, alive, generation, self] {
        QImage bitmap = job.Run();
        QMetaObject::invokeMethod(
            qApp,
            [alive, generation, self, bitmap = std::move(bitmap)]() mutable {
                if (alive.expired() || self->Ahead.Generation != generation) return;
                self->Ahead.Bitmap = std::move(bitmap);
            },
            Qt::QueuedConnection);
    });
}

void TMF::UsePreparedBitmap(int index) {
    if (Ahead.Index != index || Ahead.Bitmap.isNull()) return;
    TIPicture* shown = shownPicture(Image);
    const toolkit::DecodeJob job = jobFor(Image, shown);
    if (!job.IsNull() && job.Source == Ahead.Job.Source && job.Size == Ahead.Job.Size)
        shown->Decoder()->Prime(job, std::move(Ahead.Bitmap));
    Ahead.Bitmap = QImage();
    Ahead.Index = -1;
}
