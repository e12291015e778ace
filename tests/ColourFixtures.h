#pragma once
// Pictures under colour profiles, made by the tests themselves: a JPEG of one colour, or a photo-like
// one of gradients, with an ICC profile put in as a camera or an editor puts it (APP2 "ICC_PROFILE"
// segments after the start marker), and CMYK separations of them as a print shop's program makes
// them. The profiles are colord's (Debian package colord-data): ProPhoto RGB, and one whose red and
// green primaries are swapped, so that the red the file stores means green; and ghostscript's
// (libgs-common): its SWOP-like CMYK profile and its grey ones. Neither set is ours to ship, so
// they are read where Debian puts them.
//
// What the pictures should look like comes from jpgicc, Little CMS's own tool for JPEGs
// (liblcms2-utils): it converts a file from the profile it carries (sRGB when none) to a monitor's.
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstdio> // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

namespace colours {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// colord's profile of that name.
inline QByteArray profile(const char* name) {
    return readAll(QStringLiteral("/usr/share/color/icc/colord/%1.icc").arg(QLatin1String(name)));
}

// ghostscript's: "default_cmyk" (an Artifex SWOP-like press profile), "default_gray", "sgray".
inline QByteArray ghostscriptProfile(const char* name) {
    return readAll(QStringLiteral("/usr/share/color/icc/ghostscript/%1.icc").arg(QLatin1String(name)));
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

// A JPEG of one CMYK colour (ink from 0 to 255 for C, M, Y and K), stored inverted with Adobe's
// marker as Photoshop stores it, losslessly, under `icc` (none when empty).
inline QByteArray solidCmykJpeg(std::array<int, 4> ink, const QByteArray& icc = {}, QSize size = {320, 240}) {
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&c, &out, &length);
    c.image_width = JDIMENSION(size.width());
    c.image_height = JDIMENSION(size.height());
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_CMYK); // and the Adobe marker
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(size.width()) * 4);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = JSAMPLE(255 - ink[i % 4]);
    while (c.next_scanline < c.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(length));
    jpeg_destroy_compress(&c);
    std::free(out);
    return icc.isEmpty() ? bytes : withProfile(bytes, icc);
}

// ICC bytes of a profile that Little CMS makes; empty when it cannot.
inline QByteArray saved(cmsHPROFILE profile) {
    cmsUInt32Number length = 0;
    QByteArray bytes;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &length)) {
        bytes.resize(length);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &length)) bytes.clear();
    }
    if (profile) cmsCloseProfile(profile);
    return bytes;
}

// A grey profile of a plain gamma (1.0: linear), which tells its greys from sRGB's at a glance.
inline QByteArray greyProfile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    const QByteArray bytes = saved(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytes;
}

// An RGB display profile made of tables alone (no primaries, no curves), as some calibration tools
// make monitor profiles: sRGB with red and green swapped, sampled into a grid. Qt 6.4 cannot read
// it; Little CMS can.
inline QByteArray tableProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab2Profile(nullptr);
    struct Cargo {
        cmsHTRANSFORM ToLab, FromLab;
    } cargo{cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_LabV2_16, INTENT_RELATIVE_COLORIMETRIC, 0),
            cmsCreateTransform(lab, TYPE_LabV2_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0)};
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    const auto table = [&](cmsSAMPLER16 sampler) {
        cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
        cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
        cmsStageSampleCLut16bit(grid, sampler, &cargo, 0);
        cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, grid);
        return pipeline;
    };
    cmsPipeline* toPcs =
        table([](const cmsUInt16Number in[], cmsUInt16Number out[], void* c) -> cmsInt32Number {
            const cmsUInt16Number swapped[] = {in[1], in[0], in[2]};
            cmsDoTransform(static_cast<Cargo*>(c)->ToLab, swapped, out, 1);
            return 1;
        });
    cmsPipeline* fromPcs =
        table([](const cmsUInt16Number in[], cmsUInt16Number out[], void* c) -> cmsInt32Number {
            cmsUInt16Number rgb[3];
            cmsDoTransform(static_cast<Cargo*>(c)->FromLab, in, rgb, 1);
            out[0] = rgb[1];
            out[1] = rgb[0];
            out[2] = rgb[2];
            return 1;
        });
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1); // tables of 16 bits (lut16Type), Lab in its version 2 encoding
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(profile, cmsSigAToB0Tag, toPcs);
    cmsWriteTag(profile, cmsSigBToA0Tag, fromPcs);
    cmsPipelineFree(toPcs);
    cmsPipelineFree(fromPcs);
    cmsDeleteTransform(cargo.ToLab);
    cmsDeleteTransform(cargo.FromLab);
    return saved(profile);
}

// A photo-like picture: soft gradients of skin, sky and foliage tones, saturated enough to tell
// profiles apart, with no detail finer than a few pixels, so that decodes reduced in different
// ways still agree to within a level or two.
inline QImage photoLike(QSize size = {800, 600}) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(0.5, QColor(225, 170, 120));
    sky.setColorAt(1, QColor(40, 140, 50));
    p.fillRect(image.rect(), sky);
    const struct {
        double X, Y, R;
        QColor C;
    } blobs[] = {{0.3, 0.35, 0.25, QColor(230, 40, 40)},
                 {0.7, 0.6, 0.3, QColor(250, 220, 30)},
                 {0.5, 0.8, 0.2, QColor(20, 20, 30)},
                 {0.8, 0.2, 0.15, QColor(250, 250, 250)}};
    for (const auto& b : blobs) {
        const QPointF centre(b.X * size.width(), b.Y * size.height());
        QRadialGradient g(centre, b.R * size.width());
        g.setColorAt(0, b.C);
        g.setColorAt(1, QColor(b.C.red(), b.C.green(), b.C.blue(), 0));
        p.fillRect(image.rect(), g);
    }
    return image;
}

// `image` as a JPEG (grey pixels as a JPEG of one component) under `icc` (none when empty).
inline QByteArray jpegOf(const QImage& image, const QByteArray& icc = {}, int quality = 95) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return icc.isEmpty() ? bytes : withProfile(bytes, icc);
}

// jpgicc on `jpeg` with `args`, the profiles of `files` (name, bytes) written beside it for the
// arguments to name; the JPEG it writes, or empty (with jpgicc's words in the test log) when it fails.
inline QByteArray jpgicc(const QByteArray& jpeg, QStringList args,
                         const QList<std::pair<QString, QByteArray>>& files = {}) {
    QTemporaryDir dir;
    QFile in(dir.filePath("in.jpg"));
    if (!in.open(QIODevice::WriteOnly) || in.write(jpeg) != jpeg.size()) return {};
    in.close();
    for (const auto& [name, bytes] : files) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    }
    QProcess run;
    run.setWorkingDirectory(dir.path());
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("jpgicc", args << "in.jpg"
                             << "out.jpg");
    if (!run.waitForFinished(60000) || run.exitCode() != 0) {
        qWarning("jpgicc %s: %s", qPrintable(args.join(' ')), run.readAll().constData());
        return {};
    }
    return readAll(dir.filePath("out.jpg"));
}

enum class Cmyk {
    Adobe,        // as Photoshop writes it: YCCK, stored inverted, with Adobe's APP14 marker
    AdobePlain,   // CMYK without the YCC transform, stored inverted, with the marker
    WithoutMarker // the same without the marker, which turns its meaning round: 0 is no ink
};

// A CMYK separation of RGB JPEG bytes through ghostscript's SWOP-like profile (perceptual), with the
// profile embedded unless `embed` is false.
inline QByteArray cmykJpeg(const QByteArray& rgb, bool embed = true, Cmyk kind = Cmyk::Adobe) {
    QStringList args{"-odefault_cmyk.icc", kind == Cmyk::Adobe ? "-q95" : "-q100"};
    if (embed) args << "-e";
    QByteArray cmyk = jpgicc(rgb, args, {{"default_cmyk.icc", ghostscriptProfile("default_cmyk")}});
    if (kind != Cmyk::WithoutMarker) return cmyk;
    const QByteArray marker("\xFF\xEE\x00\x0E"
                            "Adobe",
                            9); // the APP14 segment: 16 bytes
    const qsizetype at = cmyk.indexOf(marker);
    return at < 0 ? QByteArray() : cmyk.left(at) + cmyk.mid(at + 16);
}

// What Little CMS makes of `jpeg` for a monitor of profile `monitor` (sRGB when empty): jpgicc's
// conversion from the profile the file carries (sRGB when none, or with `option` "-n"), perceptual,
// stored losslessly. Null when jpgicc fails.
inline QImage littleCms(const QByteArray& jpeg, const QByteArray& monitor = {}, const QString& option = {}) {
    QStringList args{"-q100"};
    if (!option.isEmpty()) args << option;
    if (!monitor.isEmpty()) args << "-omonitor.icc";
    const QByteArray out = jpgicc(jpeg, args, {{"monitor.icc", monitor}});
    return QImage::fromData(out, "JPEG").convertToFormat(QImage::Format_RGB32);
}

// The root mean square of the differences of two pictures' channels, as a share of full scale.
inline double rmse(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull()) return 1;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i) {
            const int d[] = {qRed(p[i]) - qRed(q[i]), qGreen(p[i]) - qGreen(q[i]), qBlue(p[i]) - qBlue(q[i])};
            for (const int c : d)
                sum += c * c;
        }
    }
    return std::sqrt(sum / (3.0 * x.width() * x.height())) / 255;
}

} // namespace colours
