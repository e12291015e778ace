#include "toolkit/FolderPictures.h"

#include "toolkit/Files.h"

#include <algorithm>
#include <unordered_set>

namespace toolkit {

std::vector<std::string> folderPictures(const std::string& folder, const std::vector<std::string>& extensions,
                                        bool subfolders) {
    std::vector<std::string> pictures;
    std::unordered_set<std::string> entered;
    // Folders still to go through, the next one last: a stack, not recursion, however deep the tree.
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string path = std::move(pending.back());
        pending.pop_back();
        if (subfolders) {
            const std::string identity = folderIdentity(path);
            if (identity.empty() || !entered.insert(identity).second) continue;
        }
        std::vector<std::string> own, inner;
        for (FolderEntry& entry : folderEntries(path)) {
            const std::string full = path + PathDelim + entry.Name;
            if (!entry.Folder) {
                if (hasExtension(entry.Name, extensions)) own.push_back(full);
            } else if (subfolders && entry.Name[0] != '.') {
                inner.push_back(full);
            }
        }
        sortLocale(own);
        pictures.insert(pictures.end(), std::make_move_iterator(own.begin()),
                        std::make_move_iterator(own.end()));
        sortLocale(inner);
        pending.insert(pending.end(), std::make_move_iterator(inner.rbegin()),
                       std::make_move_iterator(inner.rend()));
    }
    return pictures;
}

} // namespace toolkit
