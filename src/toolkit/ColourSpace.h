#pragma once
// Colours as the picture means them. A picture file may carry the colour profile its numbers are
// meant in (an ICC profile; Qt's readers give it as the image's QColorSpace). A decoded bitmap that
// carries one is converted to the screen's colour space, at the size it was decoded, on the thread
// that decoded it; one without (most files) is left exactly as decoded, as sRGB.
//
// The screen's colour space is sRGB unless the X server's root window carries the monitor's
// profile in _ICC_PROFILE, where colour daemons put it. It is read on the window's thread only.
#include <QByteArray>
#include <QColorSpace>
#include <QImage>

namespace toolkit {

// The colour space decodes convert to. Read on the window's thread when first asked for there, and
// again after the primary screen changed; sRGB until then, on other threads, and wherever the
// windowing system gives no monitor profile (offscreen, Wayland, Windows) or a broken one.
QColorSpace screenColourSpace();

// The profile in the X server root window's _ICC_PROFILE property; empty when there is none or
// the platform is not X11. The window's thread only.
QByteArray x11MonitorProfile();

// The screen's colour space that a monitor profile makes: sRGB for none or a broken one.
QColorSpace screenColourSpaceOf(const QByteArray& monitorProfile);

// `image` converted to `target` when it carries a colour space (its own, or else `assumed`) that
// differs from it; otherwise (no profile, a broken one, no target) returned as it is.
QImage toColourSpace(QImage image, const QColorSpace& target, const QColorSpace& assumed = {});

// The colour space of the ICC profile that JPEG bytes carry in their APP2 segments; invalid when
// they carry none, a broken one, or chunks that do not make one profile. Every decode of a JPEG
// takes its colour space from here, never from Qt's reader, which reads the chunks otherwise. Files
// that carry the same profile share one QColorSpace.
QColorSpace jpegColourSpace(const QByteArray& jpeg);

} // namespace toolkit
