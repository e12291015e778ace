#include "SharedThumbnails.h"

#include "engine/ThumbnailCache.h"

#include <set>
#include <string>

namespace {

bool used = false;

} // namespace

void UseSharedThumbnails(bool on) {
    used = on;
}

engine::DecodeWrapper CellThroughCache(const TIPicture& picture) {
    const std::shared_ptr<engine::TPictureBytes>& bytes = picture.Bytes();
    if (!used || !bytes || !bytes->Rereadable()) return {};
    auto file = engine::SharedThumbnail::For(bytes->Path(), bytes->Stamp());
    return file ? engine::throughCache(std::move(file)) : engine::DecodeWrapper();
}

void CellUndecodable(engine::DecodeQueue& queue, const TIPicture& picture) {
    const std::shared_ptr<engine::TPictureBytes>& bytes = picture.Bytes();
    // A picture turned empty because its file changed after it was let go is no failure.
    if (!used || !picture.Empty() || !bytes || !bytes->Rereadable() || bytes->Lost()) return;
    static std::set<std::string> recorded;
    const toolkit::FileStamp& stamp = bytes->Stamp();
    if (!recorded
             .insert(bytes->Path() + '\n' + std::to_string(stamp.ModifiedNs) + ' ' +
                     std::to_string(stamp.Size))
             .second)
        return;
    // No decode of its own: the cache's wrapper records the failure.
    if (auto file = engine::SharedThumbnail::For(bytes->Path(), stamp, true))
        queue.Add(int(engine::DecodePriority::FailureRecord), engine::DecodeJob(), {}, {},
                  engine::throughCache(std::move(file)));
}
