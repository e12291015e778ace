#pragma once
// CMYK JPEGs under a CMYK colour profile. Qt's JPEG reader turns CMYK into RGB by a formula that knows
// no profile, so that a print separation shows too bright and too saturated. These are read here
// with libjpeg, the library under Qt's reader, and converted by Little CMS from their profile to the
// screen's row by row, at the reduced size that libjpeg decodes to (ColourSpace.h). A CMYK JPEG
// without a profile is left to Qt's reader: its formula is how the programs that write them without
// one made the CMYK from RGB.
#include "engine/ColourSpace.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

namespace engine {

// The part `clip` of the JPEG's stored picture (null: all of it), at `size`, converted from `from` to
// `to`: what Qt's reader gives for a clip rectangle and a scaled size, in the right colours. Null when the
// bytes are no CMYK JPEG, cannot be decoded, or Little CMS cannot convert.
QImage readCmykJpeg(const QByteArray& jpeg, const QRect& clip, QSize size, const ColourProfile& from,
                    const ColourProfile& to);

} // namespace engine
