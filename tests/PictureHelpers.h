#pragma once
// Pictures made by the tests themselves: solid or four-coloured JPEGs, EXIF orientation added.
#include "TestFiles.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace testpics {

inline QByteArray jpeg(const QImage& image, int quality = 95) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

inline QImage solid(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// The left half one colour, the right half another: a pan shows where the boundary goes.
inline QImage halves(int w, int h, QColor left, QColor right) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, left);
    p.fillRect(w / 2, 0, w - w / 2, h, right);
    return image;
}

// Quadrants: top-left red, top-right blue, bottom-left lime, bottom-right yellow.
inline QImage quadrants(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::blue);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::green);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return image;
}

// An EXIF segment holding only the orientation tag, put right after the start marker.
inline QByteArray withOrientation(const QByteArray& jpegBytes, int orientation) {
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // orientation, SHORT, one value
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next directory
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    app1 += char((payload.size() + 2) >> 8);
    app1 += char((payload.size() + 2) & 0xFF);
    return jpegBytes.left(2) + app1 + payload + jpegBytes.mid(2);
}

// An EXIF segment as a camera writes it: the orientation (0 for none) in the first directory and
// `thumbnail` (JPEG bytes) pointed to by the second, put right after the start marker.
inline QByteArray withExifThumbnail(const QByteArray& jpegBytes, const QByteArray& thumbnail,
                                    int orientation = 0) {
    auto u16 = [](int v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); };
    auto u32 = [&](int v) { return u16(v >> 16) + u16(v & 0xFFFF); };
    auto entry = [&](int tag, int type, int value) {
        return u16(tag) + u16(type) + u32(1) + (type == 3 ? u16(value) + u16(0) : u32(value));
    };
    const int entries0 = orientation ? 1 : 0;
    const int ifd1 = 8 + 2 + 12 * entries0 + 4;
    const int data = ifd1 + 2 + 2 * 12 + 4;
    QByteArray tiff = QByteArray("MM\x00\x2a", 4) + u32(8);
    tiff += u16(entries0);
    if (orientation) tiff += entry(0x0112, 3, orientation);
    tiff += u32(ifd1);
    tiff += u16(2) + entry(0x0201, 4, data) + entry(0x0202, 4, int(thumbnail.size())) + u32(0);
    tiff += thumbnail;
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    return jpegBytes.left(2) + QByteArray("\xFF\xE1", 2) + u16(int(payload.size()) + 2) + payload +
           jpegBytes.mid(2);
}

// The same JPEG with a frame header that claims `w` x `h` pixels.
inline QByteArray withClaimedSize(QByteArray bytes, int w, int h) {
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0) return {};
    bytes[sof + 5] = char(h >> 8);
    bytes[sof + 6] = char(h & 0xFF);
    bytes[sof + 7] = char(w >> 8);
    bytes[sof + 8] = char(w & 0xFF);
    return bytes;
}

// The same JPEG without its quantisation tables: the header reads, the pixels cannot be decoded
// ("Quantization table 0x00 was not defined").
inline QByteArray withoutQuantTables(const QByteArray& jpegBytes) {
    QByteArray out = jpegBytes.left(2);
    qsizetype at = 2;
    while (at + 4 <= jpegBytes.size() && uchar(jpegBytes[at]) == 0xFF && uchar(jpegBytes[at + 1]) != 0xDA) {
        const int length = uchar(jpegBytes[at + 2]) << 8 | uchar(jpegBytes[at + 3]);
        if (uchar(jpegBytes[at + 1]) != 0xDB) out += jpegBytes.mid(at, 2 + length);
        at += 2 + length;
    }
    return out + jpegBytes.mid(at);
}

// Whether two colours differ by at most `tolerance` in each channel (JPEG shifts colours a little).
inline bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Six colours far apart from one another, for pictures told apart on screen.
inline const QColor SixColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};

// The path of picture `i` among those that makePictures writes: p00.jpg, p01.jpg, ...
inline QString picturePath(const QString& folder, int i) {
    return folder + QString("/p%1.jpg").arg(i, 2, 10, QChar('0'));
}

// `n` solid JPEGs of `size` in `folder` (made as needed), in SixColours round and round.
inline void makePictures(const QString& folder, int n, QSize size = {80, 60}) {
    QDir().mkpath(folder);
    for (int i = 0; i < n; ++i)
        writeFile(picturePath(folder, i), jpeg(solid(size.width(), size.height(), SixColours[i % 6])));
}

} // namespace testpics
