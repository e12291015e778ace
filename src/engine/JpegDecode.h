#pragma once
// A JPEG decoded whole to an exact size through libjpeg-turbo, row by row: libjpeg reduces by the
// least M/8 that keeps the picture at least as large as asked, and each row it gives goes at once
// into an area-averaging (box) reduction to the size asked. No bitmap larger than the result is
// made: a decode costs the result and a few rows (and, for a progressive JPEG, the coefficients that
// libjpeg keeps until its last scan).
//
// Any band of the result's rows can be made alone: libjpeg skips to the first row the band needs,
// only entropy-decoding the rows above it, and a band's rows are the very rows of the whole decode.
// So two workers can share one decode of a baseline JPEG.
//
// Pictures whose colours are Y'CbCr, RGB or grey are taken; CMYK and YCCK ones, parts of a picture
// and every other format are decoded by Qt's readers (DecodeJob::Run).
//
// Bad input gives no bitmap: an error of libjpeg's (a missing table, a frame it cannot read) ends
// the decode, while a warning (a file cut short, corrupt data) does not, so that a cut file shows
// its top and grey below. libjpeg's own memory is bounded (JpegMemoryLimit).
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace engine {

class DecodeCancel;

struct JpegHeader {
    QSize Size;               // as stored; empty when the bytes are no JPEG that libjpeg reads
    bool Streamed = false;    // Y'CbCr, RGB or grey: decoded here
    bool Grey = false;        // one component: decoded to Format_Grayscale8, else Format_RGB32
    bool SingleScan = false;  // all components in one scan (baseline): rows decode in bands cheaply
    bool Progressive = false; // or any file of several scans: every coefficient is read up front
};

// Reads the header of JPEG bytes.
JpegHeader readJpegHeader(const QByteArray& bytes);

// The M of the reduction by M/8 that a decode of a picture of `stored` pixels to `size` uses: the
// least that keeps it at least as large as `size` each way; 0 when even the whole picture is
// smaller than `size` (the decode is then no reduction, and not made here).
int jpegScale(QSize stored, QSize size);

// The format of the bitmaps decoded from a picture with this header.
inline QImage::Format jpegFormat(const JpegHeader& header) {
    return header.Grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
}

// Decodes rows [y0, y1) of the whole picture reduced to `size` into the rows at `first`, each
// `bytesPerLine` apart, in jpegFormat. False when the bytes cannot be decoded, or `cancel` was set
// before the end (checked for every 64 KB of the file read and every few rows made); the rows are
// then left half written.
bool decodeJpegRows(const QByteArray& bytes, QSize size, int y0, int y1, uchar* first, qsizetype bytesPerLine,
                    const DecodeCancel* cancel = nullptr);

// The whole picture reduced to `size`; null when it cannot be decoded, when `size` is larger than
// the picture, or past the allocation limit.
QImage decodeJpeg(const QByteArray& bytes, QSize size, const DecodeCancel* cancel = nullptr);

} // namespace engine
