#pragma once
// The picture decoder: a picture file's bytes of which only the header has been read. It draws
// itself at the resolution its target needs, decoding no more than the part of the target that
// can be seen, and keeps that one bitmap for the next paint.
//
// Decoding ahead on another thread: take a DecodeJob on the GUI thread (JobFor), Run it on a
// worker (it touches nothing but its own copies), and hand the bitmap back on the GUI thread with
// Prime; the next Draw of that size then paints without decoding. Whoever queues a job may set a
// wrapper around it that runs in its place (DecodeWrapper).
//
// Every decode that the decoder plans carries the screen's colour profile: Run converts the bitmap
// from the picture's own profile (sRGB when it has none) to it, at the size decoded (ColourSpace.h).
//
// A JPEG that carries the camera's own small thumbnail in its EXIF block is drawn small from that
// thumbnail: a decode of a few kilobytes instead of the whole file. That thumbnail may be stale (the
// photo edited since), so a caller that shows the picture itself plans without it. A Draw that must
// not decode draws what it has and names the decode it wants.
//
// The decoder need not hold the bytes: given a way to fetch them, it asks for them only when it
// decodes (a Draw that needs a new bitmap, JobFor), so that whoever owns them may let them go
// between decodes.
#include "Tunables.h"
#include "engine/ColourSpace.h"
#include "engine/DecodeCancel.h"

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class QPainter;

namespace engine {

// One decode, complete in itself: which part of which bytes to decode, and at what size.
struct DecodeJob {
    QByteArray Buffer;    // shared with the decoder; nobody writes it
    QByteArray Thumbnail; // the camera's own thumbnail (a JPEG), decoded in place of the bytes when set
    QByteArray Format;
    QImageIOHandler::Transformations Transformation = QImageIOHandler::TransformationNone;
    QSize PictureSize;  // upright, in pixels
    QRect Source;       // the part of the upright picture to decode
    QSize Size;         // the size of the bitmap to make from it
    QSize Target;       // the device size of the target it was planned for
    quint64 Origin = 0; // the decoder that planned it
    // With no Buffer: where Run gets the bytes, on its own thread, so that reading them again
    // from a file never holds up the thread that plans the job.
    std::function<QByteArray()> Fetch;
    // The screen's colour profile, which the bitmap is converted to from the picture's
    // (ColourSpace.h). The camera's thumbnail carries none of its own and is taken to be in the
    // picture's. Null: the bitmap is left as decoded.
    ColourProfile ColourSpace, ThumbnailColourSpace;
    // From the picture's header, as its decoder planned the job: a JPEG whose components all come
    // in one scan (baseline) and whose colours JpegDecode.h decodes, so that any band of its rows
    // can be decoded alone.
    bool SingleScan = false;
    // The decode may be shared by two workers when two are idle (DecodeQueue): set on the decode
    // that the user waits for. Only a single-scan JPEG decoded whole is split.
    bool Split = false;

    bool IsNull() const { return Source.isEmpty() || Size.isEmpty(); }
    // Whether two workers can share this decode: Split, and a single-scan JPEG decoded whole from
    // its own pixels.
    bool Splits() const;
    // Thread-safe. A null image when the bytes cannot be decoded.
    QImage Run() const;
    // The same, stopping soon with a null image once `cancel` is cancelled: a whole JPEG is looked
    // at every few rows; the file read and Qt's readers are marked as stretches that cannot be
    // stopped (DecodeCancel.h).
    QImage Run(DecodeCancel& cancel) const;
    // What is remembered of a job: which part at which size for which target, of which decoder's
    // picture. Never the bytes, which would otherwise stay in memory after the byte store has let
    // them go.
    DecodeJob Shape() const;
    bool SameShape(const DecodeJob& other) const {
        return Source == other.Source && Size == other.Size && Target == other.Target &&
               Origin == other.Origin;
    }

private:
    friend class SplitDecode;
    // Run with the bytes already `fetched` (or fetched here when empty) and, when not null, the
    // stored picture already `decoded` at the job's size, which then only takes the colour step and
    // the orientation.
    QImage Run(DecodeCancel* cancel, QByteArray fetched, QImage decoded) const;
    QByteArray FetchBytes(DecodeCancel* cancel) const;
};

// Runs a job on a worker in place of its own Run, and calls that Run where it needs the decode: set
// around a job by whoever queues it (DecodeQueue::Add), as the strip sets the shared thumbnail
// cache around a cell's decode (ThumbnailCache.h). `cancel` is the decode's, null for none.
using DecodeWrapper = std::function<QImage(const DecodeJob& job, DecodeCancel* cancel)>;

// One decode shared by two workers, each making a band of its rows into one bitmap: the first
// worker Prepares it and starts the second, then both run their Band; the one that ends last
// finishes the bitmap (colours, orientation). A cancel stops both bands. Thread-safe.
class SplitDecode {
public:
    SplitDecode(DecodeJob job, std::shared_ptr<DecodeCancel> cancel);
    // On the first worker: fetches the bytes (a file read that cannot be stopped) and makes the
    // bitmap. False when the decode cannot be split after all (the bytes have changed since the job
    // was planned, or it was cancelled): then Whole makes it.
    bool Prepare();
    QImage Whole();
    // Decodes the top (0) or bottom (1) band. True for the band that ends last, with the finished
    // bitmap in `finished` (null when a band failed or the decode was cancelled).
    bool Band(int band, QImage& finished);
    // The first output row of the bottom band.
    // Decodes made in two bands since the process started; for measuring.
    static int Count();

private:
    const DecodeJob FJob;
    const std::shared_ptr<DecodeCancel> FCancel;
    QByteArray FBytes;
    QImage FImage; // stored orientation, filled by both bands through FBits
    uchar* FBits = nullptr;
    int FSplitRow = 0;
    std::mutex FMutex; // guards what follows
    int FBandsLeft = 2;
    bool FFailed = false;
};

class PictureDecoder {
public:
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // The bytes to decode, asked for at each decode; an empty result when they cannot be had any
    // more (the decode then makes nothing). With `read` false, only bytes at hand now: empty when
    // they would have to be read again. Called from any thread.
    using Fetch = std::function<QByteArray(bool read)>;

    // Reads the header of the first `length` bytes of `buffer` (shared, not copied); null when
    // they are no picture that this decoder reads. With `fetch`, the decoder keeps no bytes and
    // asks `fetch` for them whenever it decodes.
    static std::unique_ptr<PictureDecoder> Open(const QByteArray& buffer, qint64 length, Fetch fetch = {});

    // A decoder of the same picture from what this one's header said: it shares the bytes or their
    // fetch and reads nothing. It keeps no bitmap of its own yet.
    std::unique_ptr<PictureDecoder> Copy() const;
    // The most bytes that a file beginning with `head` can usefully hold: for a JPEG whose frame
    // header is in `head`, what its pixels could take at the worst coding, with the segments
    // before them; -1 when `head` does not tell.
    static qint64 LargestUsefulFile(const QByteArray& head);

    QSize Size() const { return FSize; } // upright (EXIF orientation applied), in pixels
    QByteArray Format() const { return FFormat; }
    QByteArray Buffer() const;

    enum class DrawMode {
        Decode,  // decode there and then when the kept bitmap does not serve
        KeptOnly // never decode: draw the kept bitmap scaled as a stand-in and ask for the decode
    };
    // Draws the picture stretched over `target` (painter coordinates). Returns true when the
    // picture was drawn as it should be; with KeptOnly and false, `wanted` (if given) receives
    // the decode that would make it so, and is null when that decode already failed.
    bool Draw(QPainter& painter, const QRectF& target, DrawMode mode = DrawMode::Decode,
              DecodeJob* wanted = nullptr);

    // The decode that a Draw of the whole picture into `targetSize` device pixels makes. Bytes
    // that are not at hand are left for the job's Run to fetch. With `cameraThumbnail` false the
    // picture's own pixels are decoded, never the camera's thumbnail.
    DecodeJob JobFor(QSize targetSize, bool cameraThumbnail = true) const;
    // The decode for the part `visible` (device pixels from the target's top-left) of the picture
    // stretched over a target of `target` device pixels, with a margin to pan into; from the
    // picture's own pixels.
    DecodeJob PartJob(QSizeF target, QRectF visible) const;
    // A quick look at the whole picture: decoded from its own pixels at an eighth of each side, the
    // least that its decoder reduces to while decoding; the target is the size it makes.
    DecodeJob PreviewJob() const;
    // The decode for the whole picture at `targetSize`, counted as a decode made for this picture
    // (once, however often it is asked for before it arrives).
    DecodeJob Ask(QSize targetSize);
    // Takes a bitmap that `job` made so that the next Draw needing that part at that size uses it.
    // A null bitmap records that the decode failed, so that it is not asked for again; one of the
    // picture's own pixels makes the picture undecodable.
    void Prime(const DecodeJob& job, QImage bitmap);

    // A decode of the picture's own pixels failed: the bytes have a header but no picture that can
    // be shown (or could not be had again). Remembered, so that showing it again fails at once and
    // decodes nothing; it then draws nothing.
    bool Undecodable() const { return FUndecodable; }
    void SetUndecodable() { FUndecodable = true; }

    // What the last Draw (or Prime) kept.
    const QImage& CachedBitmap() const { return FCache; }
    QRect CachedSource() const { return FCacheSource; }
    // How many decodes this decoder has run or asked for; paints served from the kept bitmap, or
    // from a bitmap decoded ahead and handed over with Prime, count none.
    int DecodeCount() const { return FDecodes; }

    // The camera's own thumbnail, upright size; empty when the file carries none.
    QSize ExifThumbnailSize() const;
    // The camera's own thumbnail decoded, upright, in the screen's colours; null when there is none
    // or the bytes are not at hand now. Cheap enough for the window's thread: an EXIF block holds at
    // most 64 KB.
    QImage ExifThumbnail() const;

    // What all decoders keep in thumbnail-sized bitmaps now, and what the decodes running now
    // allocate for their first step (an estimate from the sizes they decode at); for measuring.
    static qint64 KeptThumbnailBytes();
    static qint64 DecodingBytes();

    // Tells this decoder from every other one made in the process; jobs carry it as their Origin.
    quint64 Id() const { return FId; }

    // The decode for a target of `target` device pixels of which `visible` (relative to the
    // target's top-left) can be seen. Pure.
    static DecodeJob Plan(const DecodeJob& base, QSizeF target, QRectF visible);

private:
    PictureDecoder();
    DecodeJob Base(QByteArray bytes) const;
    // Plan, for bytes fetched by the job's Run where they are not at hand, with the camera's
    // thumbnail in place of the file where it is large enough.
    DecodeJob PlanFor(QSizeF target, QRectF visible, bool cameraThumbnail = true) const;
    void FindExifThumbnail() const;
    // Counts the kept bitmap against the budget of thumbnail-sized bitmaps (or takes it out of
    // that count), letting go of the least recently drawn ones of other decoders past it.
    void Kept();
    void Unkeep();

    quint64 FId;
    Fetch FFetch;
    QByteArray FBuffer; // only without FFetch
    QByteArray FFormat;
    QImageIOHandler::Transformations FTransformation = QImageIOHandler::TransformationNone;
    QSize FSize;
    bool FSingleScan = false; // a JPEG whose rows decode in bands (DecodeJob::SingleScan)

    QImage FCache;
    QRect FCacheSource;
    QSize FCacheTarget; // the device size of the target the kept bitmap was made for
    int FDecodes = 0;
    bool FListed = false; // among the kept thumbnail-sized bitmaps
    qint64 FKeptBytes = 0;
    std::list<PictureDecoder*>::iterator FKeptPlace;
    DecodeJob FAsked;  // the last decode a KeptOnly draw asked for
    DecodeJob FFailed; // a decode that gave no bitmap
    bool FUndecodable = false;

    mutable bool FExifSearched = false;
    mutable QByteArray FExif; // the camera's thumbnail, copied out of the file's bytes
    mutable QSize FExifSize;  // upright
    // The picture's colour profile, in which its thumbnail is.
    mutable ColourProfile FExifColourSpace;
};

// Whether a thumbnail has the picture's proportions (both upright): its short side is the long
// side's share, rounded either way by its maker. A thumbnail with black bars, or of a picture
// cropped since, has not.
bool sameProportions(QSize thumbnail, QSize picture);

// The JPEG thumbnail in the EXIF block of JPEG bytes (the one the second image directory points
// to); empty when there is none or the block is malformed.
QByteArray exifThumbnail(const QByteArray& jpeg);

} // namespace engine
