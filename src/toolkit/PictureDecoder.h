#pragma once
// The picture decoder: a picture file's bytes of which only the header has been read. It draws
// itself at the resolution its target needs, decoding no more than the part of the target that
// can be seen, and keeps that one bitmap for the next paint.
//
// Decoding ahead on another thread: take a DecodeJob on the GUI thread (JobFor, or the one a Draw
// that must not decode asks for), Run it on a worker (it touches nothing but its own copies), and
// hand the bitmap back on the GUI thread with Prime; the next Draw of that size then paints
// without decoding.
//
// A JPEG that carries the camera's own small thumbnail in its EXIF block is drawn small from that
// thumbnail: a decode of a few kilobytes instead of the whole file.
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <memory>

class QPainter;

namespace toolkit {

// One decode, complete in itself: which part of which bytes to decode, and at what size.
struct DecodeJob {
    QByteArray Buffer;    // shared with the decoder; nobody writes it
    QByteArray Thumbnail; // the camera's own thumbnail (a JPEG), decoded in place of Buffer when set
    QByteArray Format;
    QImageIOHandler::Transformations Transformation = QImageIOHandler::TransformationNone;
    QSize PictureSize; // upright, in pixels
    QRect Source;      // the part of the upright picture to decode
    QSize Size;        // the size of the bitmap to make from it
    QSize Target;      // the device size of the target it was planned for

    bool IsNull() const { return Source.isEmpty() || Size.isEmpty(); }
    // Thread-safe. A null image when the bytes cannot be decoded.
    QImage Run() const;
};

class PictureDecoder {
public:
    // Reads the header of the first `length` bytes of `buffer` (shared, not copied); null when
    // they are no picture that this decoder reads.
    static std::unique_ptr<PictureDecoder> Open(const QByteArray& buffer, qint64 length);

    QSize Size() const { return FSize; } // upright (EXIF orientation applied), in pixels
    QByteArray Format() const { return FFormat; }
    const QByteArray& Buffer() const { return FBuffer; }

    enum class DrawMode {
        Decode,  // decode there and then when the kept bitmap does not serve
        KeptOnly // never decode: draw the kept bitmap scaled as a stand-in and ask for the decode
    };
    // Draws the picture stretched over `target` (painter coordinates). Returns true when the
    // picture was drawn as it should be; with KeptOnly and false, `wanted` (if given) receives
    // the decode that would make it so, and is null when that decode already failed.
    bool Draw(QPainter& painter, const QRectF& target, DrawMode mode = DrawMode::Decode,
              DecodeJob* wanted = nullptr);

    // The decode that a Draw of the whole picture into `targetSize` device pixels makes.
    DecodeJob JobFor(QSize targetSize) const;
    // The decode for the whole picture at `targetSize`, counted as a decode made for this picture
    // (once, however often it is asked for before it arrives).
    DecodeJob Ask(QSize targetSize);
    // Takes a bitmap that `job` made so that the next Draw needing that part at that size uses it.
    // A null bitmap records that the decode failed, so that it is not asked for again.
    void Prime(const DecodeJob& job, QImage bitmap);

    // What the last Draw (or Prime) kept.
    const QImage& CachedBitmap() const { return FCache; }
    QRect CachedSource() const { return FCacheSource; }
    QSize CachedTarget() const { return FCacheTarget; }
    // How many decodes this decoder has run or asked for; paints served from the kept bitmap, or
    // from a bitmap decoded ahead and handed over with Prime, count none.
    int DecodeCount() const { return FDecodes; }

    // The camera's own thumbnail, upright size; empty when the file carries none.
    QSize ExifThumbnailSize() const;

    // The decode for a target of `target` device pixels of which `visible` (relative to the
    // target's top-left) can be seen. Pure.
    static DecodeJob Plan(const DecodeJob& base, QSizeF target, QRectF visible);

private:
    PictureDecoder() = default;
    // Plan, with the camera's thumbnail in place of the file where it is large enough.
    DecodeJob PlanFor(QSizeF target, QRectF visible) const;
    void FindExifThumbnail() const;

    QByteArray FBuffer;
    QByteArray FFormat;
    QImageIOHandler::Transformations FTransformation = QImageIOHandler::TransformationNone;
    QSize FSize;

    QImage FCache;
    QRect FCacheSource;
    QSize FCacheTarget; // the device size of the target the kept bitmap was made for
    int FDecodes = 0;
    DecodeJob FAsked;  // the last decode a KeptOnly draw asked for
    DecodeJob FFailed; // a decode that gave no bitmap

    mutable bool FExifSearched = false;
    mutable QByteArray FExif; // the camera's thumbnail, copied out of the file's bytes
    mutable QSize FExifSize;  // upright
};

// The JPEG thumbnail in the EXIF block of JPEG bytes (the one the second image directory points
// to); empty when there is none or the block is malformed.
QByteArray exifThumbnail(const QByteArray& jpeg);

// The allocation limit given to Qt's image readers, in megabytes, and the most one decode step
// of a JPEG may allocate before the decoder splits it into bands.
constexpr int ImageAllocationLimitMB = 256;
constexpr qint64 DecodeBandBudget = 64ll << 20;

} // namespace toolkit
