// Sources: folders, pictures, music and INI files, from the command line, drops and imports.
#include "MainU.h"

#include "toolkit/Files.h"
#include "toolkit/FolderPictures.h"
#include "toolkit/IniFile.h"

#include <filesystem>
#include <set>

using namespace toolkit;

int TMF::ClassifySource(const std::string& path) const {
    if (directoryExists(path)) return SourceFolder;
    if (!fileExists(path)) return SourceNone;
    if (hasExtension(path, Settings.Extensions)) return SourcePicture;
    const std::string ext = upperAscii(extractFileExt(path));
    if (ext == ".MP3") return SourceMusic;
    if (ext == ".INI") return SourceIni;
    return SourceNone;
}

namespace {

// Back to a folder that was current: one that has gone since (or never was) stays left.
void returnTo(const std::string& folder) {
    if (folder.empty() || folder == currentFolder()) return;
    try {
        setCurrentFolder(folder);
    } catch (const std::exception&) {
    }
}

} // namespace

void TMF::AddSource(const std::string& path) {
    TakeSource(path, false);
}

void TMF::TakeSource(const std::string& path, bool ini) {
    // Behind a folder still being listed, sources wait their turn, so that the queue keeps their
    // order; one that a waiting source brings in (an INI file's import) comes before the rest.
    if (FTakingPending ? FListing : IntakeBusy()) {
        TPendingSource pending{path, ini, currentFolder(), IniRead};
        if (FTakingPending)
            FPendingSources.insert(FPendingSources.begin() + std::ptrdiff_t(FInsertAt++), std::move(pending));
        else
            FPendingSources.push_back(std::move(pending));
        return;
    }
    if (ini)
        ReadIniFile(path);
    else
        AddSourceNow(path);
}

void TMF::AddSourceNow(const std::string& path) {
    switch (ClassifySource(path)) {
    case SourceFolder:
        ListSourceEntry(path);
        AddFolder(path);
        break;
    case SourcePicture:
        ListSourceEntry(path);
        QueuePicture(path);
        SL5->Show();
        SLstart->Show();
        break;
    case SourceMusic:
        AddMusic(path);
        break;
    case SourceIni:
        ReadIniFile(path);
        break;
    default:
        break;
    }
}

void TMF::AddFolder(const std::string& path) {
    // Listed on a worker: a folder on a share that stalls, or a tree of a hundred thousand files,
    // must not stop the window. The settings are those of the moment the folder came in.
    FListing = true;
    const std::string base = currentFolder();
    FLoads->Run(
        [this, path, base, extensions = Settings.Extensions, subfolders = Settings.Subfolders,
         stop = FStopListing]() -> toolkit::TWorkerTasks::Done {
            auto pictures = std::make_shared<std::vector<std::string>>(
                folderPictures(path, extensions, subfolders, stop.get()));
            return [this, base, pictures] { FolderListed(base, std::move(*pictures)); };
        },
        [this, base] { FolderListed(base, {}); });
}

void TMF::FolderListed(const std::string& base, std::vector<std::string> pictures) {
    FListing = false;
    if (!pictures.empty()) {
        // A relative folder's pictures mean files in the folder that was current as it came in.
        const std::string here = currentFolder();
        returnTo(base);
        for (const std::string& p : pictures)
            QueuePicture(p);
        returnTo(here);
        SL5->Show();
        SLstart->Show();
    }
    TakePendingSources();
}

void TMF::TakePendingSources() {
    if (FTakingPending) return;
    FTakingPending = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FTakingPending};
    const std::string here = currentFolder();
    const std::shared_ptr<TIniFilesRead> read = IniRead;
    const int depth = IniDepth;
    while (!FListing && !FPendingSources.empty()) {
        TPendingSource next = std::move(FPendingSources.front());
        FPendingSources.pop_front();
        FInsertAt = 0; // what this source brings in comes before the sources after it
        returnTo(next.Folder);
        IniRead = std::move(next.Read);
        IniDepth = IniRead ? 1 : 0;
        try {
            if (next.Ini)
                ReadIniFile(next.Path);
            else
                AddSourceNow(next.Path);
        } catch (...) {
            // As an error during start-up skips the sources after it, so here.
            FPendingSources.clear();
            IniRead = read;
            IniDepth = depth;
            returnTo(here);
            throw;
        }
    }
    IniRead = read;
    IniDepth = depth;
    returnTo(here);
}

void TMF::QueuePicture(const std::string& path) {
    Queue->Push(path);
    // The current folder may move (an INI file read later); remember which file the path meant now.
    OpenPaths.Push(expandFileName(path));
}

std::string TMF::SourceLine(const std::string& path) const {
    const std::string name = DisplayName(path);
    // The line names the folder a relative path was taken from, and a folder given with a trailing
    // separator by its own name. The alias is still looked up by the path as it came.
    std::string shown = std::filesystem::path(path).is_relative() ? expandFileName(path) : path;
    shown = withoutTrailingDelimiters(shown);
    if (name != path) return name + " (" + shown + ")";
    return extractFileName(shown) + " (" + extractFilePath(shown) + ")";
}

void TMF::ListSourceEntry(const std::string& path) {
    SourceList->AddItem(SourceLine(path));
}

void TMF::DropFiles(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        AddSource(p);
}

std::string TMF::DisplayName(const std::string& path) const {
    const std::string* alias = nullptr;
    for (const auto& [aliasPath, name] : BiStringList)
        if (aliasPath == path) alias = &name;
    if (!alias) return path; // a file name may hold "?" here; only an alias is cut at it
    return alias->substr(0, alias->find('?'));
}

namespace {

// The current folder moves to the INI file's folder; a path without one leaves it where it is.
void enterFolderOf(const std::string& path) {
    const std::string folder = extractFilePath(path);
    if (!folder.empty()) setCurrentFolder(folder);
}

} // namespace

void TMF::ReadIniFile(const std::string& path) {
    // Each INI file is read at most once while one INI file given from outside (the user's, an
    // argument, a drop) is read with all it imports, however many paths name it: a file that
    // imports itself would be read without end, and files that import the next one twice would be
    // read 2^n times. A file dropped again later is read again.
    const std::string full = expandFileName(path);
    const FileStamp stamp = fileStamp(full);
    if (IniDepth == 0) IniRead = std::make_shared<TIniFilesRead>();
    if (stamp.Size >= 0 && !IniRead->emplace(stamp.Device, stamp.Inode).second) return;
    struct Leave {
        TMF& w;
        ~Leave() {
            if (--w.IniDepth == 0) w.IniRead.reset();
        }
    } leave{*this};
    ++IniDepth;

    const TIniFile ini(path);
    ReadSettings(ini, Settings);
    ApplySettings();

    const std::vector<std::string> aliases = ini.ReadSection("Alias");
    BiStringList.reserve(BiStringList.size() + aliases.size());
    for (const std::string& key : aliases)
        BiStringList.emplace_back(key, ini.ReadString("Alias", key, ""));

    // By the full path: a relative one would be taken against the folder that the first change
    // already moved to, and name another folder, or none.
    enterFolderOf(full);
    for (const std::string& key : ini.ReadSection("Import")) {
        enterFolderOf(full); // an INI file imported by an earlier key has moved it
        AddSource(expandFileName(key));
    }

    ShowInfo(StripB, Settings.Preparation);
    SLstart->SetCaption(Settings.Start);
}
