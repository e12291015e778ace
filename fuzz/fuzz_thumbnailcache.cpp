// A file at a thumbnail's name in the desktop's shared cache, of any content, read as the strip
// reads a cache entry: for a cell of each size class, of a landscape picture and of a portrait one.
// The seeds are thumbnails of the one file named here, so that inputs reach the checks of their text.
#include "FuzzSupport.h"
#include "engine/ThumbnailCache.h"

#include <QImage>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startQt(argc, argv);
    return 0;
}

namespace {

// "/pictures/a photo.jpg", modified at 1700000000 s, of 123456 bytes.
const engine::SharedThumbnail& file() {
    static const engine::SharedThumbnail f = [] {
        engine::SharedThumbnail t;
        t.Path = "/pictures/a photo.jpg";
        t.Stamp.ModifiedNs = 1700000000ll * 1000000000;
        t.Stamp.Size = 123456;
        t.Folder = "/nonexistent/thumbnails";
        return t;
    }();
    return f;
}

struct Read {
    int ClassPixels;
    QSize Cell, Picture;
};
constexpr Read Reads[] = {
    {128, {120, 80}, {600, 400}}, {256, {200, 133}, {600, 400}}, {128, {28, 120}, {1000, 4500}}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const Read& r : Reads) {
        const QImage image = engine::readThumbnailEntry(bytes, file(), r.ClassPixels, r.Cell, r.Picture);
        volatile int w = image.width();
        (void)w;
    }
    return 0;
}
