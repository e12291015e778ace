// A picture file of any content: loaded from a stream, every frame from 0 to 4 selected, sized and
// drawn small and large (a large target takes the banded decode for a header that claims a huge size).
#include "FuzzSupport.h"
#include "Picture.h"
#include "toolkit/Exception.h"

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startQt(argc, argv);
    return 0;
}

namespace {

void drawInto(TIPicture& picture, QImage& canvas) {
    QPainter painter(&canvas);
    picture.Draw(painter, canvas.rect());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QImage small(64, 64, QImage::Format_RGB32);
    static QImage large(3000, 2000, QImage::Format_RGB32);

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TIPicture picture;
    try {
        picture.LoadFromStream(&in);
    } catch (const Exception&) {
    }
    for (int frame = 0; frame <= 4; ++frame) {
        try {
            picture.SetFrame(frame);
        } catch (const Exception&) {
        }
        volatile int sum =
            picture.Width() + picture.Height() + picture.LogicalWidth() + picture.LogicalHeight();
        (void)sum;
        drawInto(picture, small);
        drawInto(picture, large);
    }
    return 0;
}
