#include "toolkit/FolderPictures.h"

#include "toolkit/Files.h"

#include <algorithm>
#include <unordered_set>

namespace toolkit {

std::vector<std::string> folderPictures(const std::string& folder, const std::vector<std::string>& extensions,
                                        bool subfolders, const std::atomic<bool>* stop) {
    std::vector<std::string> pictures;
    std::unordered_set<std::string> entered;
    // Folders still to go through, the next one last: a stack, not recursion, however deep the tree.
    std::vector<std::string> pending{folder};
    while (!pending.empty() && !(stop && stop->load())) {
        const std::string path = std::move(pending.back());
        pending.pop_back();
        FolderListing listing = listFolder(path);
        if (subfolders && (listing.Identity.empty() || !entered.insert(listing.Identity).second)) continue;
        // By name: within one folder that is the order of the whole paths, at less cost.
        std::vector<std::string> own, inner;
        for (FolderEntry& entry : listing.Entries) {
            if (!entry.Folder) {
                if (hasExtension(entry.Name, extensions)) own.push_back(std::move(entry.Name));
            } else if (subfolders && entry.Name[0] != '.') {
                inner.push_back(std::move(entry.Name));
            }
        }
        sortLocale(own);
        for (const std::string& name : own)
            pictures.push_back(path + PathDelim + name);
        sortLocale(inner);
        for (auto name = inner.rbegin(); name != inner.rend(); ++name)
            pending.push_back(path + PathDelim + *name);
    }
    return pictures;
}

} // namespace toolkit
