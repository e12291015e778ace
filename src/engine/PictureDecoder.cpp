#include "engine/PictureDecoder.h"

#include "engine/CmykJpeg.h"
#include "engine/ColourSpace.h"
#include "engine/JpegDecode.h"
#include "toolkit/Threads.h"

#include <QBuffer>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>

namespace engine {

namespace {

using Tx = QImageIOHandler::Transformations;

// Qt's default allocation limit is a build choice; ours is set here, once, on purpose: large
// enough for any picture decoded whole at a screen's size, small enough that a lying header
// cannot make us ask for gigabytes.
void setLimits() {
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(ImageAllocationLimitMB); });
}

// Qt reads only Targa files of version 2, which end in this footer; older ones have no signature.
bool isTarga2(const QByteArray& b) {
    static const char footer[] = "TRUEVISION-XFILE.";
    return b.size() >= 18 + 26 && std::memcmp(b.constData() + b.size() - 18, footer, 18) == 0;
}

// A wireless bitmap: type 0, no extension headers, then its width and height in 7-bit groups, then
// at least the rows they claim: it has no signature.
bool looksLikeWbmp(const QByteArray& b) {
    if (b.size() < 4 || b[0] != 0 || b[1] != 0) return false;
    qsizetype at = 2;
    auto number = [&]() -> qint64 {
        qint64 n = 0;
        for (int i = 0; i < 4 && at < b.size(); ++i) {
            const uchar c = uchar(b[at++]);
            n = n << 7 | (c & 0x7F);
            if (!(c & 0x80)) return n;
        }
        return -1;
    };
    const qint64 width = number(), height = number();
    return width > 0 && height > 0 && b.size() - at >= (width + 7) / 8 * height;
}

// Every format that Qt's image plugins read, recognised by its signature (the wireless bitmap, which
// has none, by a header that holds together), so that random bytes never reach a reader that guesses.
QByteArray sniffFormat(const QByteArray& b) {
    auto starts = [&](const char* sig, int n, int at = 0) {
        return b.size() >= at + n && std::memcmp(b.constData() + at, sig, n) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3)) return "jpeg";
    if (starts("GIF8", 4)) return "gif";
    if (starts("\x89PNG\r\n\x1A\n", 8)) return "png";
    if (starts("BM", 2)) return "bmp";
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "webp";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "tiff";
    if (starts("\x8AMNG\r\n\x1A\n", 8)) return "mng";
    if (starts("icns", 4)) return "icns";
    if (isTarga2(b)) return "tga"; // before the icons: a Targa header may begin as an icon's does
    if ((starts("\0\0\1\0", 4) || starts("\0\0\2\0", 4)) && b.size() >= 6 && (b[4] || b[5])) return "ico";
    if (starts("/* XPM */", 9)) return "xpm";
    if (starts("#define ", 8)) return "xbm";
    if (b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' && std::isspace(uchar(b[2])))
        return b[1] == '1' || b[1] == '4' ? "pbm" : b[1] == '2' || b[1] == '5' ? "pgm" : "ppm";
    if (looksLikeWbmp(b)) return "wbmp";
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

// Qt's reader cannot be stopped: a cancel meanwhile waits for its end (DecodeCancel.h), and a
// decode cancelled before gets nothing.
QImage readPart(const QByteArray& bytes, const QByteArray& format, const QRect& clip, bool whole, QSize size,
                DecodeCancel* cancel) {
    const DecodeCancel::Held reading(cancel);
    if (!reading) return {};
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

// libjpeg reduces while decoding, then Qt scales the result smoothly to the size asked. Qt reduces
// a whole picture by M/8 (M from 1 to 8, the least that keeps it at least as large as asked), a
// clipped part only by 1/2, 1/4 or 1/8. This is what that first step allocates.
qint64 jpegStepBytes(QSize clip, QSize out, bool whole) {
    const double f = std::min(double(clip.width()) / out.width(), double(clip.height()) / out.height());
    int m = 1, d = 8; // the scale m / d
    if (whole)
        m = std::clamp(int(std::ceil(8 / f)), 1, 8);
    else
        d = f >= 8 ? 8 : f >= 4 ? 4 : f >= 2 ? 2 : 1;
    return 4ll * ((qint64(clip.width()) * m + d - 1) / d) * ((qint64(clip.height()) * m + d - 1) / d);
}

bool claimsMoreThanItHolds(const QByteArray& format, QSize size, qint64 bytes) {
    if (format != "jpeg") return false;
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    return pixels > UnbackedPixelsLimit && blocks > 8 * bytes;
}

quint32 tiffValue(const QByteArray& t, qsizetype at, bool motorola, int bytes) {
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i) {
        const quint32 byte = uchar(t[at + (motorola ? i : bytes - 1 - i)]);
        v = v << 8 | byte;
    }
    return v;
}

// The thumbnail that the second directory (IFD1) of an EXIF TIFF block points to.
QByteArray thumbnailInTiff(const QByteArray& t) {
    if (t.size() < 8) return {};
    const bool motorola = t.startsWith("MM");
    if (!motorola && !t.startsWith("II")) return {};
    auto u16 = [&](qsizetype at) { return at + 2 <= t.size() ? tiffValue(t, at, motorola, 2) : 0u; };
    auto u32 = [&](qsizetype at) { return at + 4 <= t.size() ? tiffValue(t, at, motorola, 4) : 0u; };
    if (u16(2) != 42) return {};
    const qsizetype ifd0 = u32(4);
    if (ifd0 < 8 || ifd0 + 2 > t.size()) return {};
    const qsizetype ifd1 = u32(ifd0 + 2 + 12 * qsizetype(u16(ifd0)));
    if (ifd1 < 8 || ifd1 + 2 > t.size()) return {};
    qsizetype offset = -1, length = -1;
    for (qsizetype i = 0, n = u16(ifd1); i < n; ++i) {
        const qsizetype e = ifd1 + 2 + 12 * i;
        if (e + 12 > t.size()) return {};
        const quint32 tag = u16(e), type = u16(e + 2);
        const qsizetype value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : -1;
        if (tag == 0x0201) offset = value;
        if (tag == 0x0202) length = value;
    }
    if (offset < 8 || length < 4 || offset + length > t.size()) return {};
    const QByteArray thumb = t.mid(offset, length);
    return thumb.startsWith("\xFF\xD8") ? thumb : QByteArray();
}

} // namespace

QByteArray exifThumbnail(const QByteArray& b) {
    if (!b.startsWith("\xFF\xD8")) return {};
    qsizetype pos = 2;
    while (pos + 4 <= b.size()) {
        if (uchar(b[pos]) != 0xFF) return {};
        const uchar marker = uchar(b[pos + 1]);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        // The scan or the end: the EXIF block, if any, comes before them.
        if (marker == 0xDA || marker == 0xD9) return {};
        const qsizetype length = uchar(b[pos + 2]) << 8 | uchar(b[pos + 3]);
        if (length < 2 || pos + 2 + length > b.size()) return {};
        if (marker == 0xE1 && length >= 8 && std::memcmp(b.constData() + pos + 4, "Exif\0\0", 6) == 0)
            return thumbnailInTiff(b.mid(pos + 10, length - 8));
        pos += 2 + length;
    }
    return {};
}

namespace {

QImage readThumbnail(const QByteArray& bytes, QSize size) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    reader.setScaledSize(size);
    return reader.read();
}

std::atomic<qint64> decodingBytes{0};

// Counts what a decode allocates while it runs.
struct Decoding {
    const qint64 Bytes;
    explicit Decoding(qint64 bytes) : Bytes(bytes) { decodingBytes += Bytes; }
    ~Decoding() { decodingBytes -= Bytes; }
};

} // namespace

qint64 PictureDecoder::DecodingBytes() {
    return decodingBytes;
}

QImage DecodeJob::Run() const {
    return Run(nullptr, {}, {});
}

QImage DecodeJob::Run(DecodeCancel& cancel) const {
    return Run(&cancel, {}, {});
}

QByteArray DecodeJob::FetchBytes(DecodeCancel* cancel) const {
    if (!Buffer.isEmpty() || !Fetch) return Buffer;
    const DecodeCancel::Held reading(cancel); // a file read cannot be stopped
    if (!reading) return {};
    return Fetch();
}

bool DecodeJob::Splits() const {
    return Split && SingleScan && Format == "jpeg" && Thumbnail.isEmpty() && !IsNull() &&
           Source == QRect(QPoint(0, 0), PictureSize) && Size.width() >= 2 && Size.height() >= 2;
}

QImage DecodeJob::Run(DecodeCancel* cancel, QByteArray fetched, QImage decoded) const {
    if (cancel && cancel->Cancelled()) return {};
    if (IsNull()) return {};
    setLimits();
    if (!Thumbnail.isEmpty()) {
        // Stored as the picture is, so turned upright by the picture's own orientation; in the
        // picture's profile, where that fits its pixels.
        const QSize raw = rawSize(Size, Transformation);
        const ColourProfile from = fittingJpeg(ThumbnailColourSpace, Thumbnail);
        QImage image;
        if (from.ColourModel() == ColourProfile::Model::Cmyk && !ColourSpace.IsNull())
            image = readCmykJpeg(Thumbnail, QRect(), raw, from, ColourSpace);
        if (image.isNull()) image = toProfile(readThumbnail(Thumbnail, raw), from, ColourSpace);
        return image.isNull() ? QImage() : toUpright(image, Transformation);
    }
    const QByteArray bytes = fetched.isEmpty() ? FetchBytes(cancel) : fetched;
    if (bytes.isEmpty() || (cancel && cancel->Cancelled())) return {};
    const QSize raw = rawSize(PictureSize, Transformation);
    const QRect clip = toRaw(Source, raw, Transformation);
    const QSize out = rawSize(Size, Transformation);
    const bool whole = clip == QRect(QPoint(0, 0), raw);
    // A whole JPEG of the colours it takes is decoded row by row, with no step bitmap; parts,
    // other colours and other formats by Qt's readers.
    const JpegHeader header =
        Format == "jpeg" && whole && decoded.isNull() ? readJpegHeader(bytes) : JpegHeader();
    const bool streamed = header.Streamed && jpegScale(header.Size, out) > 0;

    // One reading of the profile for every decode of the file: Qt's reader has its own, which
    // takes chunks that ours refuses or joins them in another order.
    ColourProfile from = Format == "jpeg" ? jpegProfile(bytes) : ColourProfile();
    // CMYK under a profile is read by our own reader, which converts as it reads.
    bool converted = from.ColourModel() == ColourProfile::Model::Cmyk && !ColourSpace.IsNull();
    auto read = [&](const QRect& part, bool all, QSize size) {
        if (converted) {
            QImage image = readCmykJpeg(bytes, part, size, from, ColourSpace);
            if (!image.isNull()) return image;
            converted = false; // one it cannot take (beyond its memory limit): as Qt reads it
            from = ColourProfile();
        }
        return readPart(bytes, Format, part, all, size, cancel);
    };

    QImage image;
    const qint64 step = Format == "jpeg" && !streamed ? jpegStepBytes(clip.size(), out, whole) : 0;
    const Decoding counted(std::min<qint64>(step, DecodeBandBudget) + 4ll * out.width() * out.height());
    if (!decoded.isNull()) {
        image = std::move(decoded); // two workers' bands (SplitDecode)
    } else if (streamed) {
        image = decodeJpeg(bytes, out, cancel);
    } else if (step <= DecodeBandBudget) {
        image = read(clip, whole, out);
    } else {
        // A huge picture (or a header that claims one): decode it in bands of rows, each reduced
        // on its own, so that no step allocates more than the budget.
        const int bands =
            int(std::min<qint64>((step + DecodeBandBudget - 1) / DecodeBandBudget, out.height()));
        bool cmyk = converted;
        image = QImage(out, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        for (int i = 0; i < bands; ++i) {
            const int oy0 = int(qint64(out.height()) * i / bands),
                      oy1 = int(qint64(out.height()) * (i + 1) / bands);
            const int y0 = clip.y() + int(qint64(clip.height()) * i / bands);
            const int y1 = clip.y() + int(qint64(clip.height()) * (i + 1) / bands);
            QImage band =
                read(QRect(clip.x(), y0, clip.width(), y1 - y0), false, QSize(out.width(), oy1 - oy0));
            if (band.isNull()) return {};
            if (i == 0) {
                cmyk = converted; // the reader that took the first band takes them all
                image.setColorSpace(band.colorSpace());
            } else if (converted != cmyk) {
                return {};
            }
            p.drawImage(0, oy0, band);
        }
    }
    if (image.isNull()) return {};
    if (!converted)
        image = Format == "jpeg" ? toProfile(std::move(image), from, ColourSpace)
                                 : toProfile(std::move(image), ColourSpace);
    return toUpright(image, Transformation);
}

namespace {

std::atomic<int> splitDecodes{0};

} // namespace

SplitDecode::SplitDecode(DecodeJob job, std::shared_ptr<DecodeCancel> cancel)
    : FJob(std::move(job)), FCancel(std::move(cancel)) {}

int SplitDecode::Count() {
    return splitDecodes;
}

bool SplitDecode::Prepare() {
    FBytes = FJob.FetchBytes(FCancel.get());
    if (FBytes.isEmpty() || FCancel->Cancelled()) return false;
    const QSize raw = rawSize(FJob.PictureSize, FJob.Transformation);
    const QSize out = rawSize(FJob.Size, FJob.Transformation);
    const JpegHeader header = readJpegHeader(FBytes);
    if (!header.Streamed || !header.SingleScan || header.Size != raw || !jpegScale(raw, out)) return false;
    if ((header.Grey ? 1 : 4) * qint64(out.width()) * out.height() > (qint64(ImageAllocationLimitMB) << 20))
        return false;
    FImage = QImage(out, jpegFormat(header));
    if (FImage.isNull()) return false;
    FBits = FImage.bits(); // the only reference: both bands write through it, never detaching
    FSplitRow = std::clamp(int(std::lround(out.height() * SplitTopShare)), 1, out.height() - 1);
    return true;
}

QImage SplitDecode::Whole() {
    return FBytes.isEmpty() ? QImage() : FJob.Run(FCancel.get(), FBytes, {});
}

bool SplitDecode::Band(int band, QImage& finished) {
    // Never throws: the band that ends last must always be told, or the decode would never end.
    const int y0 = band == 0 ? 0 : FSplitRow, y1 = band == 0 ? FSplitRow : FImage.height();
    const qsizetype line = FImage.bytesPerLine();
    bool decoded = false;
    try {
        decoded = decodeJpegRows(FBytes, FImage.size(), y0, y1, FBits + y0 * line, line, FCancel.get());
    } catch (...) {
        // no band
    }
    bool failed;
    {
        std::lock_guard lock(FMutex);
        FFailed = FFailed || !decoded;
        if (--FBandsLeft > 0) return false;
        failed = FFailed;
    }
    // Both bands are in: the colour step and the orientation, on this worker.
    ++splitDecodes;
    finished = QImage();
    try {
        if (!failed && !FCancel->Cancelled()) finished = FJob.Run(FCancel.get(), FBytes, std::move(FImage));
    } catch (...) {
        // no bitmap
    }
    return true;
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

qint64 PictureDecoder::KeptThumbnailBytes() {
    KeptBitmaps& kept = keptBitmaps();
    std::lock_guard lock(kept.Mutex);
    return kept.Bytes;
}

PictureDecoder::PictureDecoder() {
    static std::atomic<quint64> serial{0};
    FId = ++serial;
}

PictureDecoder::~PictureDecoder() {
    Unkeep();
}

void PictureDecoder::Unkeep() {
    if (!FListed) return;
    toolkit::assertWindowThread("PictureDecoder::Unkeep");
    KeptBitmaps& kept = keptBitmaps();
    std::lock_guard lock(kept.Mutex);
    kept.Order.erase(FKeptPlace);
    kept.Bytes -= FKeptBytes;
    FListed = false;
    FKeptBytes = 0;
}

void PictureDecoder::Kept() {
    toolkit::assertWindowThread("PictureDecoder::Kept");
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
    const JpegHeader jpeg = format == "jpeg" ? readJpegHeader(data) : JpegHeader();

    std::unique_ptr<PictureDecoder> d(new PictureDecoder);
    if (fetch)
        d->FFetch = std::move(fetch);
    else
        d->FBuffer = data;
    d->FFormat = format;
    d->FTransformation = t;
    d->FSize = rotates(t) ? raw.transposed() : raw;
    d->FSingleScan = jpeg.Streamed && jpeg.SingleScan && jpeg.Size == raw;
    return d;
}

std::unique_ptr<PictureDecoder> PictureDecoder::Copy() const {
    std::unique_ptr<PictureDecoder> d(new PictureDecoder);
    d->FFetch = FFetch;
    d->FBuffer = FBuffer;
    d->FFormat = FFormat;
    d->FTransformation = FTransformation;
    d->FSize = FSize;
    d->FSingleScan = FSingleScan;
    d->FExifSearched = FExifSearched;
    d->FExif = FExif;
    d->FExifSize = FExifSize;
    d->FExifColourSpace = FExifColourSpace;
    d->FUndecodable = FUndecodable;
    return d;
}

qint64 PictureDecoder::LargestUsefulFile(const QByteArray& head) {
    const QByteArray& b = head;
    if (!b.startsWith("\xFF\xD8")) return -1;
    qsizetype pos = 2;
    while (pos + 4 <= b.size()) {
        if (uchar(b[pos]) != 0xFF) return -1;
        const uchar marker = uchar(b[pos + 1]);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return -1; // a scan before any frame header
        const qsizetype length = uchar(b[pos + 2]) << 8 | uchar(b[pos + 3]);
        if (length < 2) return -1;
        // The frame headers of every coding process (C4, C8 and CC are tables, not frames).
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (pos + 10 > b.size()) return -1;
            const qint64 height = uchar(b[pos + 5]) << 8 | uchar(b[pos + 6]);
            const qint64 width = uchar(b[pos + 7]) << 8 | uchar(b[pos + 8]);
            const qint64 components = std::max(1, int(uchar(b[pos + 9])));
            // A block of 8 x 8 of one component codes in at most some 1,700 bits, under 430 bytes
            // with every byte stuffed: 512 bytes a block is beyond any coder. Then room for the
            // tables and scan headers between the scans, and what came before the frame.
            const qint64 blocks =
                ((std::max<qint64>(width, 1) + 7) / 8) * ((std::max<qint64>(height, 1) + 7) / 8);
            return pos + blocks * 64 * 8 * components + (4 << 20);
        }
        pos += 2 + length;
    }
    return -1;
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
    base.SingleScan = FSingleScan;
    base.ColourSpace = screenProfile();
    return base;
}

void PictureDecoder::FindExifThumbnail() const {
    if (FExifSearched || FFormat != "jpeg") return;
    const QByteArray bytes = FFetch ? FFetch(false) : FBuffer;
    if (bytes.isEmpty()) return; // not at hand now: looked for at a later decode
    FExifSearched = true;
    QByteArray thumb = exifThumbnail(bytes);
    if (thumb.isEmpty()) return;
    QBuffer device(&thumb);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "jpeg");
    const QSize raw = reader.size();
    if (raw.isEmpty()) return;
    FExif = thumb;
    FExifColourSpace = jpegProfile(bytes);
    FExifSize = rotates(FTransformation) ? raw.transposed() : raw;
}

QSize PictureDecoder::ExifThumbnailSize() const {
    FindExifThumbnail();
    return FExifSize;
}

QImage PictureDecoder::ExifThumbnail() const {
    FindExifThumbnail();
    if (FExif.isEmpty()) return {};
    DecodeJob job;
    job.Thumbnail = FExif;
    job.Transformation = FTransformation;
    job.Source = QRect(QPoint(0, 0), FSize);
    job.Size = FExifSize;
    job.ColourSpace = screenProfile();
    job.ThumbnailColourSpace = FExifColourSpace;
    return job.Run();
}

DecodeJob PictureDecoder::PlanFor(QSizeF target, QRectF visible, bool cameraThumbnail) const {
    DecodeJob base = Base(FFetch ? FFetch(false) : FBuffer);
    if (base.Buffer.isEmpty() && FFetch) base.Fetch = [fetch = FFetch] { return fetch(true); };
    DecodeJob job = Plan(base, target, visible);
    if (!cameraThumbnail || job.IsNull() || job.Source != QRect(QPoint(0, 0), FSize) || FFormat != "jpeg")
        return job;
    // The camera's thumbnail serves when it has at least the pixels asked for and the picture's
    // proportions (a 4:3 thumbnail of a 3:2 photo has black bars).
    const QSize t = ExifThumbnailSize();
    if (t.width() < job.Size.width() || t.height() < job.Size.height()) return job;
    if (!sameProportions(t, FSize)) return job;
    job.Thumbnail = FExif;
    job.ThumbnailColourSpace = FExifColourSpace;
    return job;
}

DecodeJob PictureDecoder::JobFor(QSize targetSize, bool cameraThumbnail) const {
    return PlanFor(QSizeF(targetSize), QRectF(QPointF(0, 0), QSizeF(targetSize)), cameraThumbnail);
}

DecodeJob PictureDecoder::PartJob(QSizeF target, QRectF visible) const {
    return PlanFor(target, visible, false);
}

DecodeJob PictureDecoder::PreviewJob() const {
    const QSize eighth((FSize.width() + 7) / 8, (FSize.height() + 7) / 8);
    return JobFor(eighth, false);
}

bool sameProportions(QSize thumbnail, QSize picture) {
    if (thumbnail.isEmpty() || picture.isEmpty()) return false;
    const double w = picture.width(), h = picture.height();
    return w >= h ? std::abs(thumbnail.height() - thumbnail.width() * h / w) <= 1
                  : std::abs(thumbnail.width() - thumbnail.height() * w / h) <= 1;
}

DecodeJob DecodeJob::Shape() const {
    DecodeJob shape;
    shape.Source = Source;
    shape.Size = Size;
    shape.Target = Target;
    shape.Origin = Origin;
    shape.Split = Split;
    return shape;
}

DecodeJob PictureDecoder::Ask(QSize targetSize) {
    const DecodeJob job = JobFor(targetSize);
    if (!job.IsNull() && !job.SameShape(FAsked)) {
        ++FDecodes;
        FAsked = job.Shape();
    }
    return job;
}

void PictureDecoder::Prime(const DecodeJob& job, QImage bitmap) {
    if (job.IsNull() || job.Origin != FId) return;
    if (job.SameShape(FAsked)) FAsked = {};
    if (bitmap.isNull()) {
        FFailed = job.Shape();
        if (job.Thumbnail.isEmpty()) FUndecodable = true;
        return;
    }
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

bool PictureDecoder::Draw(QPainter& painter, const QRectF& target, DrawMode mode, DecodeJob* wanted) {
    if (wanted) *wanted = {};
    if (target.isEmpty()) return true;
    if (FUndecodable) return false; // nothing stands in, and nothing is asked for
    const QTransform world = painter.worldTransform();
    const qreal dpr = painter.device()->devicePixelRatioF();
    const bool upright = world.type() <= QTransform::TxScale;
    const QRectF t = world.mapRect(target); // in the device's device-independent coordinates
    // A turned or sheared target is decoded whole, at the size of its bounds.
    const QRectF visible = upright ? visibleArea(painter) & t : t;
    if (visible.isEmpty()) return true;

    const QSizeF px = t.size() * dpr;
    const QRectF pxVisible((visible.topLeft() - t.topLeft()) * dpr, visible.size() * dpr);
    const QSize targetKey(int(std::lround(px.width())), int(std::lround(px.height())));
    const double sx = px.width() / FSize.width(), sy = px.height() / FSize.height();
    // The part that must be shown, without the margin a new decode adds.
    const QRect needed =
        QRectF(pxVisible.x() / sx, pxVisible.y() / sy, pxVisible.width() / sx, pxVisible.height() / sy)
            .toAlignedRect() &
        QRect(QPoint(0, 0), FSize);
    if (needed.isEmpty()) return true;

    bool complete = true;
    if (FCache.isNull() || FCacheTarget != targetKey || !FCacheSource.contains(needed)) {
        if (mode == DrawMode::KeptOnly) {
            // The kept bitmap, of another size or another part, stands in until the decode is done.
            const DecodeJob job = PlanFor(px, pxVisible);
            if (job.IsNull()) return true;
            complete = false;
            if (!job.SameShape(FFailed)) {
                if (!job.SameShape(FAsked)) ++FDecodes;
                FAsked = job.Shape();
                if (wanted) *wanted = job;
            }
            if (FCache.isNull()) return false;
        } else {
            DecodeJob job = PlanFor(px, pxVisible);
            if (job.IsNull()) return true;
            if (job.Buffer.isEmpty() && job.Thumbnail.isEmpty()) job.Buffer = Buffer();
            QImage bitmap = job.Run();
            ++FDecodes;
            if (bitmap.isNull()) {
                if (job.Thumbnail.isEmpty()) FUndecodable = true;
                FCache = QImage();
                FCacheSource = QRect();
                Unkeep();
                return true;
            }
            FCache = std::move(bitmap);
            FCacheSource = job.Source;
            FCacheTarget = targetKey;
        }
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
    return complete;
}

} // namespace engine
