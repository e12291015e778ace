#include "engine/ColourSpace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include <lcms2.h>

#if defined(SORVEL_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define SORVEL_READS_X11_PROFILE 1
#endif
#endif

namespace engine {

using Model = ColourProfile::Model;

struct ColourProfile::Data {
    QByteArray Icc;    // what Little CMS reads; empty for sRGB, which it makes itself
    QColorSpace Space; // Qt's reading; invalid where Qt cannot read the profile
    Model Kind = Model::None;
};

struct ProfileAccess {
    static const QByteArray& Icc(const ColourProfile& p) { return p.d->Icc; }
    static ColourProfile Make(QByteArray icc, QColorSpace space, Model kind) {
        ColourProfile p;
        p.d = std::make_shared<const ColourProfile::Data>(
            ColourProfile::Data{std::move(icc), std::move(space), kind});
        return p;
    }
};

namespace {

// The colour space of the profile's pixels, from its header.
Model modelOf(const QByteArray& icc) {
    if (icc.size() < 128) return Model::None;
    const QByteArray space = icc.mid(16, 4);
    return space == "RGB "   ? Model::Rgb
           : space == "GRAY" ? Model::Grey
           : space == "CMYK" ? Model::Cmyk
                             : Model::None;
}

// How the pixels handed to Little CMS are laid out. Its output is always Rgb32.
enum class Layout { Rgb32, Grey8, Cmyk, InvertedCmyk };

cmsUInt32Number lcmsFormat(Layout layout) {
    switch (layout) {
    case Layout::Grey8:
        return TYPE_GRAY_8;
    case Layout::Cmyk:
        return TYPE_CMYK_8;
    case Layout::InvertedCmyk:
        return TYPE_CMYK_8_REV;
    case Layout::Rgb32:
        break;
    }
    // QImage's 32-bit formats are 0xAARRGGBB words.
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8 : TYPE_ARGB_8;
}

Layout layoutOf(Model kind) {
    return kind == Model::Grey ? Layout::Grey8 : kind == Model::Cmyk ? Layout::Cmyk : Layout::Rgb32;
}

// Little CMS's transforms made so far, most recently used first; those it could not make too, so
// that a broken profile is judged once. Making one for a CMYK profile takes milliseconds (it
// samples the profile's tables into a grid), using one takes none of the lock: a transform made
// without its one-pixel cache is used by any number of threads at once.
struct Transforms {
    struct Entry {
        QByteArray From;
        Layout In;
        QByteArray To;
        std::shared_ptr<void> Transform;
    };
    std::mutex Mutex;
    std::list<Entry> Recent;
};

constexpr size_t MostTransforms = 8;

cmsHPROFILE openProfile(const QByteArray& icc) {
    return icc.isEmpty() ? cmsCreate_sRGBProfile()
                         : cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
}

// The transform from pixels laid out as `in` under the profile `from` to Rgb32 under `to` (ICC
// bytes; empty for sRGB); null where Little CMS cannot make it.
std::shared_ptr<void> lcmsTransform(const QByteArray& from, Layout in, const QByteArray& to) {
    static Transforms* made = new Transforms; // never destroyed: decodes may run while statics go
    std::lock_guard lock(made->Mutex);
    std::list<Transforms::Entry>& recent = made->Recent;
    for (auto i = recent.begin(); i != recent.end(); ++i)
        if (i->In == in && i->From == from && i->To == to) {
            recent.splice(recent.begin(), recent, i);
            return i->Transform;
        }
    std::shared_ptr<void> transform;
    cmsHPROFILE source = openProfile(from), target = openProfile(to);
    if (source && target) {
        // The alpha of a picture that has one goes through as it is.
        const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (in == Layout::Rgb32 ? cmsFLAGS_COPY_ALPHA : 0);
        if (cmsHTRANSFORM t = cmsCreateTransform(source, lcmsFormat(in), target, lcmsFormat(Layout::Rgb32),
                                                 INTENT_PERCEPTUAL, flags))
            transform = std::shared_ptr<void>(t, [](void* t) { cmsDeleteTransform(t); });
    }
    if (source) cmsCloseProfile(source);
    if (target) cmsCloseProfile(target);
    recent.push_front({from, in, to, transform});
    if (recent.size() > MostTransforms) recent.pop_back();
    return transform;
}

// The profiles made so far, one per distinct profile.
struct KnownProfiles {
    std::mutex Mutex;
    std::vector<std::pair<QByteArray, ColourProfile>> Profiles;
};

constexpr size_t MostKnownProfiles = 16;

} // namespace

ColourProfile ColourProfile::SRgb() {
    static const ColourProfile* s = new ColourProfile(ProfileAccess::Make({}, QColorSpace::SRgb, Model::Rgb));
    return *s;
}

ColourProfile ColourProfile::FromIcc(const QByteArray& icc) {
    const Model kind = modelOf(icc);
    if (kind == Model::None) return {};
    static KnownProfiles* known = new KnownProfiles;
    std::lock_guard lock(known->Mutex);
    for (const auto& [bytes, profile] : known->Profiles)
        if (bytes == icc) return profile;
    // Qt 6.4 reads no CMYK profile; one of tables it refuses, which leaves it to Little CMS.
    QColorSpace space = kind == Model::Cmyk ? QColorSpace() : QColorSpace::fromIccProfile(icc);
    ColourProfile profile;
    if (space.isValid() || lcmsTransform(icc, layoutOf(kind), {}))
        profile = ProfileAccess::Make(icc, std::move(space), kind);
    if (known->Profiles.size() < MostKnownProfiles) known->Profiles.emplace_back(icc, profile);
    return profile;
}

ColourProfile ColourProfile::FromColorSpace(const QColorSpace& space) {
    if (!space.isValid()) return {};
    if (space == QColorSpace(QColorSpace::SRgb)) return SRgb();
    QByteArray icc = space.iccProfile();
    const Model kind = modelOf(icc);
    return ProfileAccess::Make(std::move(icc), space, kind == Model::None ? Model::Rgb : kind);
}

Model ColourProfile::ColourModel() const {
    return d ? d->Kind : Model::None;
}

QColorSpace ColourProfile::ColorSpace() const {
    return d ? d->Space : QColorSpace();
}

bool ColourProfile::operator==(const ColourProfile& other) const {
    if (d == other.d) return true;
    if (!d || !other.d) return false;
    if (d->Space.isValid() && other.d->Space.isValid()) return d->Space == other.d->Space;
    return d->Kind == other.d->Kind && d->Icc == other.d->Icc;
}

namespace {

struct Screen {
    std::mutex Mutex;
    ColourProfile Profile = ColourProfile::SRgb();
    bool Read = false;
    bool Watching = false;
};

Screen& screen() {
    static Screen* s = new Screen; // never destroyed: decodes may run while statics go
    return *s;
}

} // namespace

ColourProfile screenProfile() {
    Screen& s = screen();
    std::lock_guard lock(s.Mutex);
    // A program without a GUI (a benchmark, a tool) has no screen: sRGB.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!s.Read && app && QThread::currentThread() == app->thread()) {
        s.Read = true;
        s.Profile = screenProfileOf(x11MonitorProfile());
        if (!s.Watching) {
            s.Watching = true;
            QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, [] {
                std::lock_guard again(screen().Mutex);
                screen().Read = false;
            });
        }
    }
    return s.Profile;
}

ColourProfile screenProfileOf(const QByteArray& monitorProfile) {
    const ColourProfile profile = ColourProfile::FromIcc(monitorProfile);
    if (profile.ColourModel() != Model::Rgb) return ColourProfile::SRgb();
    // Pictures are converted to it: by Qt, or else by Little CMS, which must be able to.
    if (!profile.ColorSpace().isValid() && !lcmsTransform({}, Layout::Rgb32, ProfileAccess::Icc(profile)))
        return ColourProfile::SRgb();
    return profile;
}

QByteArray x11MonitorProfile() {
#if defined(SORVEL_READS_X11_PROFILE)
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return {};
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!root) return {};
    static const char name[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (!atom) return {};
    const xcb_atom_t property = atom->atom;
    std::free(atom);
    if (property == XCB_ATOM_NONE) return {};
    // Up to 64 MB, far beyond any monitor's profile; the property is 8-bit data.
    constexpr uint32_t MostWords = 16u << 20;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root->root, property, XCB_ATOM_ANY, 0, MostWords), nullptr);
    if (!reply) return {};
    QByteArray profile;
    if (reply->format == 8)
        profile = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
    std::free(reply);
    return profile;
#else
    return {};
#endif
}

QImage toProfile(QImage image, ColourProfile from, const ColourProfile& to, ColourEngine engine) {
    if (image.isNull() || to.IsNull()) return image;
    const bool grey =
        image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16;
    const Model pixels = grey ? Model::Grey : Model::Rgb;
    if (from.ColourModel() != pixels) from = ColourProfile::SRgb();
    if (from == to) return image;
    // Grey pixels under an RGB profile (sRGB) are its neutral greys; the screen's may not be R = G = B.
    const bool greyIn = grey && from.ColourModel() == Model::Grey;
    if (grey)
        image = std::move(image).convertToFormat(greyIn ? QImage::Format_Grayscale8 : QImage::Format_RGB32);

    if (engine == ColourEngine::Fastest && from.ColorSpace().isValid() && to.ColorSpace().isValid()) {
        if (greyIn) image = std::move(image).convertToFormat(QImage::Format_RGB32);
        image.setColorSpace(from.ColorSpace());
        image.convertToColorSpace(to.ColorSpace());
        return image;
    }
    const std::shared_ptr<void> transform = lcmsTransform(
        ProfileAccess::Icc(from), greyIn ? Layout::Grey8 : Layout::Rgb32, ProfileAccess::Icc(to));
    if (!transform) return image;
    const int width = image.width();
    QImage out;
    if (greyIn) {
        out = QImage(image.size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            cmsDoTransform(transform.get(), image.constScanLine(y), row, cmsUInt32Number(width));
            for (int x = 0; x < width; ++x) // the alpha that Little CMS leaves alone
                row[x] |= 0xFF000000u;
        }
    } else {
        // In place, in the 32-bit format that keeps the picture's alpha unpremultiplied.
        const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        out = std::move(image).convertToFormat(format);
        for (int y = 0; y < out.height(); ++y) {
            uchar* row = out.scanLine(y);
            cmsDoTransform(transform.get(), row, row, cmsUInt32Number(width));
        }
    }
    out.setColorSpace(to.ColorSpace());
    return out;
}

QImage toProfile(QImage image, const ColourProfile& to) {
    const ColourProfile from = ColourProfile::FromColorSpace(image.colorSpace());
    return toProfile(std::move(image), from, to);
}

CmykRows::CmykRows(const ColourProfile& from, bool inverted, const ColourProfile& to) {
    if (from.ColourModel() != Model::Cmyk || to.IsNull()) return;
    FTransform = lcmsTransform(ProfileAccess::Icc(from), inverted ? Layout::InvertedCmyk : Layout::Cmyk,
                               ProfileAccess::Icc(to));
}

void CmykRows::Convert(const uchar* cmyk, QRgb* out, int pixels) const {
    cmsDoTransform(FTransform.get(), cmyk, out, cmsUInt32Number(pixels));
    for (int i = 0; i < pixels; ++i) // the alpha that Little CMS leaves alone
        out[i] |= 0xFF000000u;
}

namespace {

// What the colours of a JPEG need from its header: the profile's bytes, and the components of its
// frame.
struct JpegHeader {
    QByteArray Icc;
    int Components = 0;
};

// The profile's chunks in their APP2 segments, joined in the order of their numbers. Every decode of
// a file takes this one reading, never the image reader's own: Qt's joins the chunks in the order of
// the file whatever their numbers, so a banded decode and a whole one would disagree. Chunks that do
// not make one profile (numbers from 1 to their count, each once, the same count in each) make none.
JpegHeader jpegHeader(const QByteArray& b) {
    JpegHeader header;
    if (!b.startsWith("\xFF\xD8")) return header;
    static const char tag[] = "ICC_PROFILE"; // with its terminating zero: 12 bytes
    std::map<int, QByteArray> chunks;
    int count = -1;
    bool broken = false;
    qsizetype pos = 2;
    while (pos + 4 <= b.size()) {
        if (uchar(b[pos]) != 0xFF) break;
        const uchar marker = uchar(b[pos + 1]);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break; // the scan: no more header segments
        const qsizetype length = uchar(b[pos + 2]) << 8 | uchar(b[pos + 3]);
        if (length < 2 || pos + 2 + length > b.size()) break;
        // The frame headers of every coding process (C4, C8 and CC are tables, not frames).
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 8) header.Components = uchar(b[pos + 9]);
        if (marker == 0xE2 && length >= 16 && std::memcmp(b.constData() + pos + 4, tag, sizeof tag) == 0) {
            const int number = uchar(b[pos + 16]), total = uchar(b[pos + 17]);
            if (number == 0 || number > total || (count >= 0 && total != count)) broken = true;
            count = total;
            if (!chunks.emplace(number, b.mid(pos + 18, length - 16)).second) broken = true; // twice
        }
        pos += 2 + length;
    }
    if (broken || chunks.empty() || int(chunks.size()) != count) return header;
    for (const auto& [number, chunk] : chunks)
        header.Icc += chunk;
    return header;
}

ColourProfile fitting(const ColourProfile& profile, int components) {
    const Model pixels = components == 1   ? Model::Grey
                         : components == 3 ? Model::Rgb
                         : components == 4 ? Model::Cmyk
                                           : Model::None;
    return profile.ColourModel() == pixels ? profile : ColourProfile();
}

} // namespace

ColourProfile jpegProfile(const QByteArray& jpeg) {
    const JpegHeader header = jpegHeader(jpeg);
    if (header.Icc.isEmpty()) return {};
    return fitting(ColourProfile::FromIcc(header.Icc), header.Components);
}

ColourProfile fittingJpeg(const ColourProfile& profile, const QByteArray& jpeg) {
    return profile.IsNull() ? profile : fitting(profile, jpegHeader(jpeg).Components);
}

} // namespace engine
