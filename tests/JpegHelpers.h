#pragma once
// JPEGs written by the tests through libjpeg itself, for what Qt's writer does not choose: the chroma
// subsampling, RGB or grey components, progressive scans, a missing table.
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdio> // before jpeglib.h, which uses FILE
#include <cstdlib>

#include <jpeglib.h>

namespace testjpeg {

enum class Kind { YCbCr, Grey, Rgb, Cmyk };

struct Coding {
    Kind Colours = Kind::YCbCr;
    int H = 2, V = 2; // the luma's sampling factors against the chroma's: 2 x 2 is 4:2:0
    bool Progressive = false;
    int Quality = 90;
};

// `image` coded as `coding` says; empty when libjpeg refuses.
inline QByteArray encoded(const QImage& image, const Coding& coding = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    const bool grey = coding.Colours == Kind::Grey, cmyk = coding.Colours == Kind::Cmyk;
    info.input_components = grey ? 1 : cmyk ? 4 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    if (coding.Colours == Kind::Rgb) jpeg_set_colorspace(&info, JCS_RGB);
    jpeg_set_quality(&info, coding.Quality, TRUE);
    if (coding.Colours == Kind::YCbCr) {
        info.comp_info[0].h_samp_factor = coding.H;
        info.comp_info[0].v_samp_factor = coding.V;
    }
    if (coding.Progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray row(image.width() * info.input_components, '\0');
    while (info.next_scanline < info.image_height) {
        const uchar* src = rgb.constScanLine(int(info.next_scanline));
        for (int x = 0; x < image.width(); ++x) {
            const uchar r = src[3 * x], g = src[3 * x + 1], b = src[3 * x + 2];
            if (grey)
                row[x] = char((r * 77 + g * 150 + b * 29) >> 8);
            else if (cmyk)
                for (int c = 0; c < 4; ++c)
                    row[4 * x + c] = char(c < 3 ? 255 - src[3 * x + c] : 0);
            else
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = char(src[3 * x + c]);
        }
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// A picture with detail everywhere, as a photo has: gradients, grain and sharp edges, so that a
// row computed from the wrong rows or columns shows.
inline QImage photoLike(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27) - 16;
            const bool edge = ((x / 13) + (y / 11)) % 5 == 0;
            line[x] = qRgb(std::clamp(x * 255 / w + grain, 0, 255), std::clamp(y * 255 / h - grain, 0, 255),
                           edge ? 230 : std::clamp(128 + grain * 3, 0, 255));
        }
    }
    return image;
}

} // namespace testjpeg
