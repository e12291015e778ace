#include "engine/CmykJpeg.h"

#include "Tunables.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE
#include <vector>

#include <jpeglib.h>

namespace engine {

namespace {

struct Failure {
    jpeg_error_mgr Manager; // first: libjpeg hands back its address
    std::jmp_buf Jump;
};

[[noreturn]] void fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Failure*>(info->err)->Jump, 1);
}

// A damaged or cut file only warns: what can be decoded is shown, as Qt's reader shows it.
void quiet(j_common_ptr) {}

// libjpeg leaves a call by longjmp when it fails: each step that calls it runs in a function of its
// own whose frame holds nothing with a destructor, and returns false then.
struct Reading {
    jpeg_decompress_struct Info{};
    Failure Error{};
    bool Created = false;
};

// Where the part lies in libjpeg's output: its rows, and its columns in the rows it decodes.
struct Window {
    JDIMENSION Y = 0, Height = 0, Column = 0, Width = 0;
};

bool readHeader(Reading& r, const QByteArray& jpeg) {
    if (setjmp(r.Error.Jump)) return false;
    jpeg_create_decompress(&r.Info);
    r.Created = true;
    jpeg_mem_src(&r.Info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    return jpeg_read_header(&r.Info, TRUE) == JPEG_HEADER_OK;
}

// Starts the decode at `num` / 8 of the stored size, cropped to the columns of the part
// [x0, x1) x [y0, y1) of the stored picture.
bool start(Reading& r, int num, int x0, int y0, int x1, int y1, Window& w) {
    if (setjmp(r.Error.Jump)) return false;
    r.Info.scale_num = unsigned(num);
    r.Info.scale_denom = 8;
    r.Info.out_color_space = JCS_CMYK;
    // A progressive file's coefficients are held whole: no more than a bitmap may take.
    r.Info.mem->max_memory_to_use = long(ImageAllocationLimitMB) << 20;
    jpeg_start_decompress(&r.Info);
    const auto low = [num](int v, JDIMENSION limit) {
        return std::min<JDIMENSION>(JDIMENSION(qint64(v) * num / 8), limit - 1);
    };
    const auto high = [num](int v, JDIMENSION limit) {
        return std::min<JDIMENSION>(JDIMENSION((qint64(v) * num + 7) / 8), limit);
    };
    const JDIMENSION width = r.Info.output_width, height = r.Info.output_height;
    JDIMENSION x = low(x0, width);
    w.Width = std::max<JDIMENSION>(high(x1, width), x + 1) - x;
    w.Y = low(y0, height);
    w.Height = std::max<JDIMENSION>(high(y1, height), w.Y + 1) - w.Y;
    const JDIMENSION wanted = x;
    JDIMENSION decoded = w.Width;
    if (decoded < width) jpeg_crop_scanline(&r.Info, &x, &decoded); // moves x back to a block's edge
    w.Column = wanted - x;
    return true;
}

// Skips the rows above the part and converts the part's rows into `out`, through `line`.
bool readRows(Reading& r, const Window& w, JSAMPLE* line, const CmykRows& colours, uchar* out,
              qsizetype stride) {
    if (setjmp(r.Error.Jump)) return false;
    if (w.Y && jpeg_skip_scanlines(&r.Info, w.Y) != w.Y) return false;
    for (JDIMENSION y = 0; y < w.Height; ++y) {
        JSAMPROW row = line;
        if (jpeg_read_scanlines(&r.Info, &row, 1) != 1) return false;
        colours.Convert(line + 4 * w.Column, reinterpret_cast<QRgb*>(out + qsizetype(y) * stride),
                        int(w.Width));
    }
    return true;
}

QImage decode(Reading& r, const QByteArray& jpeg, QRect clip, QSize size, const ColourProfile& from,
              const ColourProfile& to) {
    if (!readHeader(r, jpeg) || r.Info.num_components != 4) return {};
    // Adobe's programs write CMYK inverted, and mark their files with an APP14 segment.
    const CmykRows colours(from, r.Info.saw_Adobe_marker, to);
    if (colours.IsNull()) return {};
    const QRect picture(0, 0, int(r.Info.image_width), int(r.Info.image_height));
    if (clip.isNull()) clip = picture;
    if (!picture.contains(clip)) return {};
    // libjpeg's least reduction by M / 8 that keeps at least the pixels asked for.
    const double f = std::min(double(clip.width()) / size.width(), double(clip.height()) / size.height());
    const int num = std::clamp(int(std::ceil(8 / f - 1e-9)), 1, 8);
    Window w;
    if (!start(r, num, clip.left(), clip.top(), clip.left() + clip.width(), clip.top() + clip.height(), w))
        return {};
    QImage part(int(w.Width), int(w.Height), QImage::Format_RGB32);
    if (part.isNull()) return {};
    std::vector<JSAMPLE> line(size_t(r.Info.output_width) * 4);
    if (!readRows(r, w, line.data(), colours, part.bits(), part.bytesPerLine())) return {};
    if (part.size() != size) part = part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    part.setColorSpace(to.ColorSpace());
    return part;
}

} // namespace

QImage readCmykJpeg(const QByteArray& jpeg, const QRect& clip, QSize size, const ColourProfile& from,
                    const ColourProfile& to) {
    if ((!clip.isNull() && clip.isEmpty()) || size.isEmpty()) return {};
    Reading r;
    r.Info.err = jpeg_std_error(&r.Error.Manager);
    r.Error.Manager.error_exit = fail;
    r.Error.Manager.output_message = quiet;
    QImage image = decode(r, jpeg, clip, size, from, to);
    if (r.Created) jpeg_destroy_decompress(&r.Info);
    return image;
}

} // namespace engine
