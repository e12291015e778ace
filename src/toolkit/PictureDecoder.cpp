#include "toolkit/PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace toolkit {

namespace {

using Tx = QImageIOHandler::Transformations;

// Qt's default allocation limit is a build choice; ours is set here, once, on purpose: large
// enough for any picture decoded whole at a screen's size, small enough that a lying header
// cannot make us ask for gigabytes.
void setLimits() {
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(ImageAllocationLimitMB); });
}

// Only the formats the viewer is fed, and two harmless ones; recognised by their signatures so
// that random bytes never reach a reader that guesses.
QByteArray sniffFormat(const QByteArray& b) {
    auto starts = [&](const char* sig, int n) {
        return b.size() >= n && std::memcmp(b.constData(), sig, n) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3)) return "jpeg";
    if (starts("GIF8", 4)) return "gif";
    if (starts("\x89PNG\r\n\x1A\n", 8)) return "png";
    if (starts("BM", 2)) return "bmp";
    return {};
}

bool rotates(Tx t) {
    return t & QImageIOHandler::TransformationRotate90;
}

// The orientation is undone as Qt does it: mirror and flip first, then a quarter turn clockwise.
// A rectangle of the upright picture, in the coordinates of the stored (raw) picture.
QRect toRaw(QRect r, QSize raw, Tx t) {
    if (rotates(t)) r = QRect(r.y(), raw.height() - r.x() - r.width(), r.height(), r.width());
    if (t & QImageIOHandler::TransformationMirror) r.moveLeft(raw.width() - r.x() - r.width());
    if (t & QImageIOHandler::TransformationFlip) r.moveTop(raw.height() - r.y() - r.height());
    return r;
}

QImage toUpright(const QImage& raw, Tx t) {
    QImage out =
        raw.mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
    if (rotates(t)) out = out.transformed(QTransform().rotate(90));
    return out;
}

QSize rawSize(QSize upright, Tx t) {
    return rotates(t) ? upright.transposed() : upright;
}

QImage readPart(const QByteArray& bytes, const QByteArray& format, const QRect& clip, bool whole,
                QSize size) {
    QByteArray data = bytes; // a shared copy: the reader's buffer owns nothing of the caller's
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    if (!whole) reader.setClipRect(clip);
    if (size != clip.size()) reader.setScaledSize(size);
    QImage image = reader.read();
    return image;
}

// libjpeg reduces by 1/2, 1/4 or 1/8 while decoding; Qt picks the largest that keeps the result
// at least as large as asked, then scales smoothly. This is what that first step allocates.
qint64 jpegStepBytes(QSize clip, QSize out) {
    double f = std::min(double(clip.width()) / out.width(), double(clip.height()) / out.height());
    int d = f >= 8 ? 8 : f >= 4 ? 4 : f >= 2 ? 2 : 1;
    return 4ll * ((clip.width() + d - 1) / d) * ((clip.height() + d - 1) / d);
}

// A JPEG's entropy-coded data takes at least a bit for each 8 x 8 block. A small file that claims
// a huge picture (a cut transfer, or a lying header) would still make the decoder go through every
// block it claims, for seconds or minutes per paint, to show grey; past this many pixels such a
// file is taken for no picture. Below it even a claim that cannot hold costs only a short decode,
// and a cut photo still shows its top part.
constexpr qint64 UnbackedPixelsLimit = 256ll << 20;

bool claimsMoreThanItHolds(const QByteArray& format, QSize size, qint64 bytes) {
    if (format != "jpeg") return false;
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    return pixels > UnbackedPixelsLimit && blocks > 8 * bytes;
}

} // namespace

QImage DecodeJob::Run() const {
    if (IsNull()) return {};
    const QByteArray bytes = Buffer.isEmpty() && Fetch ? Fetch() : Buffer;
    if (bytes.isEmpty()) return {};
    setLimits();
    const QSize raw = rawSize(PictureSize, Transformation);
    const QRect clip = toRaw(Source, raw, Transformation);
    const QSize out = rawSize(Size, Transformation);
    const bool whole = clip == QRect(QPoint(0, 0), raw);

    QImage image;
    const qint64 step = Format == "jpeg" ? jpegStepBytes(clip.size(), out) : 0;
    if (step <= DecodeBandBudget) {
        image = readPart(bytes, Format, clip, whole, out);
    } else {
        // A huge picture (or a header that claims one): decode it in bands of rows, each reduced
        // on its own, so that no step allocates more than the budget.
        const int bands =
            int(std::min<qint64>((step + DecodeBandBudget - 1) / DecodeBandBudget, out.height()));
        image = QImage(out, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        for (int i = 0; i < bands; ++i) {
            const int oy0 = int(qint64(out.height()) * i / bands),
                      oy1 = int(qint64(out.height()) * (i + 1) / bands);
            const int y0 = clip.y() + int(qint64(clip.height()) * i / bands);
            const int y1 = clip.y() + int(qint64(clip.height()) * (i + 1) / bands);
            QImage band = readPart(bytes, Format, QRect(clip.x(), y0, clip.width(), y1 - y0), false,
                                   QSize(out.width(), oy1 - oy0));
            if (band.isNull()) return {};
            p.drawImage(0, oy0, band);
        }
    }
    if (image.isNull()) return {};
    return toUpright(image, Transformation);
}

namespace {

// The decoders whose kept bitmap is thumbnail-sized, least recently drawn first.
struct KeptBitmaps {
    std::mutex Mutex;
    std::list<PictureDecoder*> Order;
    qint64 Bytes = 0;
};

KeptBitmaps& keptBitmaps() {
    static KeptBitmaps* kept = new KeptBitmaps; // never destroyed: decoders may outlive statics
    return *kept;
}

} // namespace

PictureDecoder::PictureDecoder() {
    static std::atomic<quint64> serial{0};
    FId = ++serial;
}

PictureDecoder::~PictureDecoder() {
    Unkeep();
}

void PictureDecoder::Unkeep() {
    if (!FListed) return;
    KeptBitmaps& kept = keptBitmaps();
    std::lock_guard lock(kept.Mutex);
    kept.Order.erase(FKeptPlace);
    kept.Bytes -= FKeptBytes;
    FListed = false;
    FKeptBytes = 0;
}

void PictureDecoder::Kept() {
    const qint64 size = FCache.sizeInBytes();
    if (FCache.isNull() || size > ThumbnailBitmapMax) {
        Unkeep();
        return;
    }
    KeptBitmaps& kept = keptBitmaps();
    std::lock_guard lock(kept.Mutex);
    if (FListed) {
        kept.Order.splice(kept.Order.end(), kept.Order, FKeptPlace);
        kept.Bytes += size - FKeptBytes;
    } else {
        FKeptPlace = kept.Order.insert(kept.Order.end(), this);
        kept.Bytes += size;
        FListed = true;
    }
    FKeptBytes = size;
    while (kept.Bytes > ThumbnailBitmapBudget && kept.Order.front() != this) {
        PictureDecoder* old = kept.Order.front();
        kept.Order.pop_front();
        kept.Bytes -= old->FKeptBytes;
        old->FListed = false;
        old->FKeptBytes = 0;
        old->FCache = QImage();
        old->FCacheSource = QRect();
    }
}

std::unique_ptr<PictureDecoder> PictureDecoder::Open(const QByteArray& buffer, qint64 length, Fetch fetch) {
    setLimits();
    if (length <= 0 || buffer.isEmpty()) return nullptr;
    QByteArray data = length < buffer.size() ? buffer.left(length) : buffer;
    QByteArray format = sniffFormat(data);
    if (format.isEmpty()) return nullptr;

    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, format);
    reader.setAutoTransform(false);
    const QSize raw = reader.size();
    if (!raw.isValid() || raw.isEmpty()) return nullptr;
    if (claimsMoreThanItHolds(format, raw, data.size())) return nullptr;
    const Tx t = reader.transformation();

    std::unique_ptr<PictureDecoder> d(new PictureDecoder);
    if (fetch)
        d->FFetch = std::move(fetch);
    else
        d->FBuffer = data;
    d->FFormat = format;
    d->FTransformation = t;
    d->FSize = rotates(t) ? raw.transposed() : raw;
    return d;
}

DecodeJob PictureDecoder::Plan(const DecodeJob& base, QSizeF target, QRectF visible) {
    DecodeJob job = base;
    job.Source = QRect();
    job.Size = QSize();
    job.Target = QSize(int(std::lround(target.width())), int(std::lround(target.height())));
    const QSize pic = base.PictureSize;
    if (pic.isEmpty() || target.isEmpty()) return job;
    visible &= QRectF(QPointF(0, 0), target);
    if (visible.isEmpty()) return job;

    const double sx = target.width() / pic.width(), sy = target.height() / pic.height();
    const QRect full(QPoint(0, 0), pic);
    // Never more pixels than the picture has: enlarging is left to the painter.
    auto sizeFor = [&](QSize src) {
        return QSize(std::clamp(int(std::ceil(src.width() * sx - 1e-6)), 1, src.width()),
                     std::clamp(int(std::ceil(src.height() * sy - 1e-6)), 1, src.height()));
    };
    const QSize wholeSize = sizeFor(pic);
    const double visibleArea = visible.width() * visible.height();
    if (double(wholeSize.width()) * wholeSize.height() <= std::max(4 * visibleArea, 1024.0 * 1024)) {
        // The whole picture is cheap enough at this size: panning then needs no further decode.
        job.Source = full;
        job.Size = wholeSize;
        return job;
    }
    // Only the visible part, with half a view more on each side to pan into.
    const QRectF around = visible.adjusted(-visible.width() / 2, -visible.height() / 2, visible.width() / 2,
                                           visible.height() / 2);
    const QRectF src(around.x() / sx, around.y() / sy, around.width() / sx, around.height() / sy);
    job.Source = src.toAlignedRect() & full;
    job.Size = sizeFor(job.Source.size());
    return job;
}

QByteArray PictureDecoder::Buffer() const {
    return FFetch ? FFetch(true) : FBuffer;
}

DecodeJob PictureDecoder::Base(QByteArray bytes) const {
    DecodeJob base;
    base.Buffer = std::move(bytes);
    base.Format = FFormat;
    base.Transformation = FTransformation;
    base.PictureSize = FSize;
    base.Origin = FId;
    return base;
}

DecodeJob PictureDecoder::JobFor(QSize targetSize) const {
    DecodeJob base = Base(FFetch ? FFetch(false) : FBuffer);
    if (base.Buffer.isEmpty() && FFetch) base.Fetch = [fetch = FFetch] { return fetch(true); };
    return Plan(base, QSizeF(targetSize), QRectF(QPointF(0, 0), QSizeF(targetSize)));
}

void PictureDecoder::Prime(const DecodeJob& job, QImage bitmap) {
    if (job.IsNull() || bitmap.isNull() || job.Origin != FId) return;
    FCache = std::move(bitmap);
    FCacheSource = job.Source;
    FCacheTarget = job.Target;
    Kept();
}

namespace {

// The part of the paint device that can be seen, in its device-independent coordinates. A
// widget is cut by its ancestors' rectangles: the image control zoomed x128 is far larger than
// the window that shows it.
QRectF visibleArea(QPainter& painter) {
    QPaintDevice* dev = painter.device();
    QRectF area;
    if (dev->devType() == QInternal::Widget) {
        auto* w = static_cast<QWidget*>(dev);
        QRect r = w->rect();
        QPoint offset(0, 0);
        for (QWidget* c = w; !c->isWindow() && c->parentWidget(); c = c->parentWidget()) {
            offset += c->pos();
            r &= c->parentWidget()->rect().translated(-offset);
        }
        area = r;
    } else {
        area =
            QRectF(0, 0, dev->width() / dev->devicePixelRatioF(), dev->height() / dev->devicePixelRatioF());
    }
    if (painter.hasClipping()) area &= painter.worldTransform().mapRect(painter.clipBoundingRect());
    return area;
}

} // namespace

void PictureDecoder::Draw(QPainter& painter, const QRectF& target) {
    if (target.isEmpty()) return;
    const QTransform world = painter.worldTransform();
    const qreal dpr = painter.device()->devicePixelRatioF();
    const bool upright = world.type() <= QTransform::TxScale;
    const QRectF t = world.mapRect(target); // in the device's device-independent coordinates
    // A turned or sheared target is decoded whole, at the size of its bounds.
    const QRectF visible = upright ? visibleArea(painter) & t : t;
    if (visible.isEmpty()) return;

    const QSizeF px = t.size() * dpr;
    const QRectF pxVisible((visible.topLeft() - t.topLeft()) * dpr, visible.size() * dpr);
    const QSize targetKey(int(std::lround(px.width())), int(std::lround(px.height())));
    const double sx = px.width() / FSize.width(), sy = px.height() / FSize.height();
    // The part that must be shown, without the margin a new decode adds.
    const QRect needed =
        QRectF(pxVisible.x() / sx, pxVisible.y() / sy, pxVisible.width() / sx, pxVisible.height() / sy)
            .toAlignedRect() &
        QRect(QPoint(0, 0), FSize);
    if (needed.isEmpty()) return;

    if (FCache.isNull() || FCacheTarget != targetKey || !FCacheSource.contains(needed)) {
        const DecodeJob job = Plan(Base(Buffer()), px, pxVisible);
        if (job.IsNull()) return;
        QImage bitmap = job.Run();
        ++FDecodes;
        if (bitmap.isNull()) {
            FCache = QImage();
            FCacheSource = QRect();
            Unkeep();
            return;
        }
        FCache = std::move(bitmap);
        FCacheSource = job.Source;
        FCacheTarget = targetKey;
    }
    Kept(); // drawn now: the most recently used

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (upright) {
        const QRectF dest(t.x() + FCacheSource.x() * sx / dpr, t.y() + FCacheSource.y() * sy / dpr,
                          FCacheSource.width() * sx / dpr, FCacheSource.height() * sy / dpr);
        painter.setWorldTransform(QTransform());
        painter.drawImage(dest, FCache);
    } else {
        painter.drawImage(target, FCache);
    }
    painter.restore();
}

} // namespace toolkit
