#include "toolkit/FolderPictures.h"

#include "toolkit/Files.h"

#include <cstdint>
#include <unordered_set>
#include <utility>

namespace toolkit {

std::vector<std::string> folderPictures(const std::string& folder, const std::vector<std::string>& extensions,
                                        bool subfolders, const std::atomic<bool>* stop) {
    std::vector<std::string> pictures;
    std::unordered_set<std::string> entered;
    // Folders still to go through, the next one last: a stack, not recursion, however deep the tree.
    struct Pending {
        std::string Path;
        uint64_t Device; // of the folder it was found in; 0 for the source itself
        bool Link;       // reached through a symbolic link: followed wherever it leads
    };
    std::vector<Pending> pending{{folder, 0, true}};
    while (!pending.empty() && !(stop && stop->load())) {
        const Pending next = std::move(pending.back());
        pending.pop_back();
        const std::string& path = next.Path;
        FolderListing listing = listFolder(path);
        // The kernel's own views of itself hold no pictures, and lead back into every file system
        // (/proc/*/cwd); another file system mounted inside the tree is not the folder's own.
        if (listing.Pseudo || (!next.Link && listing.Device != next.Device)) continue;
        if (subfolders && (listing.Identity.empty() || !entered.insert(listing.Identity).second)) continue;
        // By name: within one folder that is the order of the whole paths, at less cost.
        std::vector<std::string> own;
        std::vector<std::pair<std::string, bool>> inner; // name, and whether through a link
        for (FolderEntry& entry : listing.Entries) {
            if (!entry.Folder) {
                if (hasExtension(entry.Name, extensions)) own.push_back(std::move(entry.Name));
            } else if (subfolders && entry.Name[0] != '.') {
                inner.emplace_back(std::move(entry.Name), entry.Link);
            }
        }
        sortLocale(own);
        for (const std::string& name : own)
            pictures.push_back(path + PathDelim + name);
        std::vector<std::string> names;
        names.reserve(inner.size());
        for (const auto& [name, link] : inner)
            names.push_back(name);
        sortLocale(names);
        std::unordered_set<std::string> links;
        for (const auto& [name, link] : inner)
            if (link) links.insert(name);
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            pending.push_back({path + PathDelim + *name, listing.Device, links.count(*name) > 0});
    }
    return pictures;
}

} // namespace toolkit
