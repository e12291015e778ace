#pragma once
// Colours as the picture means them. A picture may carry the colour profile its numbers are meant
// in (an ICC profile: in a JPEG's APP2 segments, or as Qt's readers give other formats'). One that
// carries none is sRGB, as every colour-managed viewer takes it; so is one whose profile is broken
// or does not fit its pixels (an RGB profile on a grey JPEG). A decoded bitmap is converted from its
// profile to the screen's, at the size it was decoded, on the thread that decoded it.
//
// Two engines convert. Qt converts between the RGB and grey profiles it reads (primaries and tone
// curves: what cameras, editors and most monitor profiles are made of), within a level of Little
// CMS and faster. Little CMS (lcms2) converts what Qt cannot read: CMYK profiles, profiles made of
// tables, and a monitor profile made of tables. Little CMS renders perceptually, as its own tools do
// (for profiles of primaries and curves that is Qt's colorimetric conversion).
//
// The screen's profile is sRGB unless the X server's root window carries the monitor's profile in
// _ICC_PROFILE, where colour daemons put it. It is read on the window's thread only.
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <memory>

namespace engine {

// What the numbers of a picture mean, or what a screen makes of numbers: an ICC profile that Qt or
// Little CMS can convert from (and, for a screen, to). Copies share one reading; null is none.
class ColourProfile {
public:
    enum class Model { None, Rgb, Grey, Cmyk };

    ColourProfile() = default;
    static ColourProfile SRgb();
    // The profile in ICC bytes; null when neither engine can convert from it to sRGB. Files that
    // carry the same bytes share one reading: a folder of photos from one camera carries the same
    // profile thousands of times.
    static ColourProfile FromIcc(const QByteArray& icc);
    // The colour space that Qt's readers attach; null for an invalid one.
    static ColourProfile FromColorSpace(const QColorSpace& space);

    bool IsNull() const { return !d; }
    Model ColourModel() const;
    // Qt's reading; invalid where only Little CMS reads the profile.
    QColorSpace ColorSpace() const;
    // Means the same colours: the same profile, or two that Qt reads as the same space.
    bool operator==(const ColourProfile& other) const;

private:
    struct Data;
    friend struct ProfileAccess;
    std::shared_ptr<const Data> d;
};

// The profile that decodes convert to. Read on the window's thread when first asked for there, and
// again after the primary screen changed; sRGB until then, on other threads, and wherever the
// windowing system gives no monitor profile (offscreen, Wayland, Windows) or a broken one.
ColourProfile screenProfile();

// The profile in the X server root window's _ICC_PROFILE property; empty when there is none or
// the platform is not X11. The window's thread only.
QByteArray x11MonitorProfile();

// The screen's profile that a monitor profile makes: sRGB for none, a broken one, or one that is
// not of RGB.
ColourProfile screenProfileOf(const QByteArray& monitorProfile);

// Which engine converts: the fastest that converts right, or Little CMS whatever the profiles (to
// measure one against the other).
enum class ColourEngine { Fastest, LittleCms };

// `image`, as decoded, converted from `from` to `to`. `from` is sRGB when null or when it does not
// fit the image (a CMYK profile, or an RGB one on grey pixels). Returned as it is when `to` is null
// or means the same colours, or when no engine converts.
QImage toProfile(QImage image, ColourProfile from, const ColourProfile& to,
                 ColourEngine engine = ColourEngine::Fastest);
// The same from the colour space that Qt's reader attached to `image` (sRGB without one).
QImage toProfile(QImage image, const ColourProfile& to);

// Rows of CMYK pixels (four bytes each: C, M, Y, K) meant in a CMYK profile, converted by Little CMS
// to the opaque 0xffRRGGBB pixels of a screen's profile. Adobe's programs store CMYK in JPEGs
// inverted (0 is full ink); `inverted` says the rows are so. Null where Little CMS cannot convert.
// Thread-safe; conversions of the same profiles share one transform.
class CmykRows {
public:
    CmykRows(const ColourProfile& from, bool inverted, const ColourProfile& to);
    bool IsNull() const { return !FTransform; }
    void Convert(const uchar* cmyk, QRgb* out, int pixels) const;

private:
    std::shared_ptr<void> FTransform;
};

// The profile that JPEG bytes carry in their APP2 segments, when it fits the picture (grey for one
// component, RGB for three, CMYK for four); null when they carry none, a broken one, one that does
// not fit, or chunks that do not make one profile. Every decode of a JPEG takes its profile from
// here, never from Qt's reader, which reads the chunks otherwise.
ColourProfile jpegProfile(const QByteArray& jpeg);
// `profile` when it fits the pixels of the JPEG `jpeg` (as jpegProfile judges); null otherwise.
ColourProfile fittingJpeg(const ColourProfile& profile, const QByteArray& jpeg);

} // namespace engine
