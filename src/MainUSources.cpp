// Sources: folders, pictures, music and INI files, from the command line, drops and imports.
#include "MainU.h"

#include "SharedThumbnails.h"
#include "toolkit/Files.h"
#include "toolkit/FolderPictures.h"
#include "toolkit/IniFile.h"

#include <algorithm>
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

void TMF::AddSource(const std::string& path) {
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
    const std::vector<std::string> pictures = folderPictures(path, Settings.Extensions, Settings.Subfolders);
    if (pictures.empty()) return;
    for (const std::string& p : pictures)
        QueuePicture(p);
    SL5->Show();
    SLstart->Show();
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
    if (stamp.Size >= 0 && !IniRead.emplace(stamp.Device, stamp.Inode).second) return;
    struct Leave {
        TMF& w;
        ~Leave() {
            if (--w.IniDepth == 0) w.IniRead.clear();
        }
    } leave{*this};
    ++IniDepth;

    const TIniFile ini(path);
    ReadSettings(ini, Settings);
    ApplyPictureMemory(); // the byte store's budget follows the setting
    UseSharedThumbnails(Settings.ThumbnailCache);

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
