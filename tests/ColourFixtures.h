#pragma once
// Pictures under colour profiles, made by the tests themselves: a JPEG of one colour with an ICC
// profile put in as a camera or an editor puts it (APP2 "ICC_PROFILE" segments after the start
// marker). The profiles are colord's (Debian package colord-data): ProPhoto RGB, and one whose red
// and green primaries are swapped, so that the red the file stores means green.
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>

namespace colours {

inline QByteArray profile(const char* name) {
    QFile f(QStringLiteral("/usr/share/color/icc/colord/%1.icc").arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stands for a profile that is cut short or damaged: no reader can make a colour space of it.
inline QByteArray brokenProfile() {
    return profile("ProPhotoRGB").left(300);
}

// `jpeg` with `icc` put in after its start marker, in as many segments as it needs.
inline QByteArray withProfile(const QByteArray& jpeg, const QByteArray& icc) {
    constexpr int MostPerSegment = 65519; // a segment's 65535 bytes less its length and header
    const int count = int((icc.size() + MostPerSegment - 1) / MostPerSegment);
    QByteArray segments;
    for (int i = 0; i < count; ++i) {
        const QByteArray chunk = icc.mid(qsizetype(i) * MostPerSegment, MostPerSegment);
        const int length = 2 + 12 + 2 + int(chunk.size());
        segments += QByteArray("\xFF\xE2", 2) + char(length >> 8) + char(length & 0xFF);
        segments += QByteArray("ICC_PROFILE\0", 12) + char(i + 1) + char(count) + chunk;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// A JPEG of one colour stored as `stored`, under `icc` (none when empty).
inline QByteArray solidJpeg(QColor stored, const QByteArray& icc = {}, QSize size = {320, 240}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(stored);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);
    return icc.isEmpty() ? bytes : withProfile(bytes, icc);
}

} // namespace colours
