// A picture file of any content, through each way the viewer decodes and draws one: loaded from a
// stream; for a GIF each of its first frames chosen in turn; drawn small (a scaled read of the
// whole), at half its size seen through a small window (a read of the part in view), and turned
// (decoded whole at the size of its bounds); decoded ahead at a thumbnail's size (the camera's
// own thumbnail when the file has one) and handed back, then drawn from what was kept; decoded
// ahead at a screen's size (in bands, for a header that claims a huge picture), and the same decode
// as two workers share it, the bottom band skipping the rows of the top one.
//
// Every target is small or seen through a small window, so that an input costs its decodes and
// not the painting of a large bitmap.
#include "FuzzSupport.h"
#include "Picture.h"
#include "toolkit/Exception.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startQt(argc, argv);
    return 0;
}

namespace {

// The screen a picture is decoded ahead for. Small, so that a small picture enlarged to it costs
// little to clear and fill (at 3000 x 2000 every input paid for 24 MB of fresh memory, half of its
// time); a picture that claims tens of megapixels is still decoded in bands for it.
constexpr QSize Screen(320, 200);

// What an input costs grows with the pixels its header claims, nearly all of it inside libjpeg and
// Qt, where the fuzzer sees nothing: a JPEG decoder goes through every block the header claims,
// Qt's GIF reader fills the whole logical screen, and AddressSanitizer maps a bitmap of more than
// 128 KB afresh for each decode (a GIF of 128 x 128 pixels costs 8 ms, a JPEG of 9000 x 9000 over a
// second). An input that claims k times CheapPixels is decoded at every size once in k, picked by a
// hash of its bytes so that an input always takes the same way; otherwise its decodes are planned
// but not run. An input then costs about what a picture of CheapPixels costs, whatever it claims.
constexpr qint64 CheapPixels = 64 * 64;

// Whether to decode `picture` as it is now: each GIF frame is decoded from bytes of its own, whose
// first image can make Qt's reader take a larger screen than the header's.
bool worthDecoding(const TIPicture& picture, const std::string& bytes) {
    qint64 width = picture.Width(), height = picture.Height();
    if (bytes.size() >= 10 && bytes.starts_with("GIF8")) { // the header's screen, little-endian
        // Each side on its own: a screen of 48945 x 0 pixels, whose frame is 550 high, took
        // seconds a decode.
        auto word = [&](size_t at) { return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8; };
        width = std::max<qint64>(width, word(6));
        height = std::max<qint64>(height, word(8));
    }
    const qint64 pixels = width * height;
    const size_t share = size_t(std::max<qint64>(pixels / CheapPixels, 1));
    return std::hash<std::string_view>()(bytes) % share == 0;
}

// Draws `picture` over `target`: decoding as the window does, or only planning the decode.
void drawOver(TIPicture& picture, QPainter& painter, const QRect& target, bool decode) {
    if (decode) {
        picture.Draw(painter, target);
    } else {
        engine::DecodeJob wanted;
        picture.DrawKept(painter, target, &wanted);
    }
}

// Every way to draw for the first frame; the later frames of a GIF differ in what is decoded, not
// in how it is drawn.
void draw(TIPicture& picture, QImage& canvas, bool decode, bool everyWay) {
    QPainter painter(&canvas);
    const QRect view = canvas.rect();
    drawOver(picture, painter, view, decode);
    if (!everyWay) return;
    // Half size, the window on its top left corner: a large picture has only that part decoded.
    const QSize half(std::max(picture.Width() / 2, 1), std::max(picture.Height() / 2, 1));
    drawOver(picture, painter, QRect(QPoint(0, 0), half), decode);
    painter.translate(view.center());
    painter.rotate(30);
    drawOver(picture, painter, view.translated(-view.center()), decode);
}

void decodeAhead(TIPicture& picture, QImage& canvas, bool decode) {
    engine::PictureDecoder* decoder = picture.Decoder();
    if (!decoder) return;
    QPainter painter(&canvas);
    engine::DecodeJob wanted;
    picture.DrawKept(painter, canvas.rect(), &wanted); // nothing kept yet: names the decode
    const engine::DecodeJob screen = decoder->Ask(Screen);
    if (!decode) return;
    decoder->Prime(wanted, wanted.Run());
    picture.DrawKept(painter, canvas.rect(), &wanted); // from the bitmap handed back
    decoder->Prime(screen, screen.Run());
    engine::DecodeJob split = screen;
    split.Split = true;
    if (!split.Splits()) return;
    engine::SplitDecode shared(split, std::make_shared<engine::DecodeCancel>());
    QImage joined;
    if (shared.Prepare() && !shared.Band(1, joined)) shared.Band(0, joined);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QImage canvas(64, 48, QImage::Format_RGB32);

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    TIPicture picture;
    try {
        picture.LoadFromStream(&in);
    } catch (const Exception&) {
    }
    decodeAhead(picture, canvas, worthDecoding(picture, bytes));
    // Frame 0, like frame 1 as loaded, is the whole file; a GIF's later frames are cut out of it.
    // Other pictures are the same whatever the frame: one more choice is enough for them.
    for (const int frame : {0, 2, 3, 4}) {
        if (frame > 0 && !picture.IsGIF()) break;
        try {
            picture.SetFrame(frame);
        } catch (const Exception&) {
        }
        volatile int sum =
            picture.Width() + picture.Height() + picture.LogicalWidth() + picture.LogicalHeight();
        (void)sum;
        draw(picture, canvas, worthDecoding(picture, bytes), frame == 0);
    }
    return 0;
}
