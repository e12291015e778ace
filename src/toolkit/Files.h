#pragma once
// Files and folders by their byte paths (a Linux file name need not be valid UTF-8).
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolkit {

// The platform's path separator.
#ifdef _WIN32
constexpr char PathDelim = '\\';
#else
constexpr char PathDelim = '/';
#endif

// The folder of the program file, ending in a separator. Works before the application object exists.
std::string programFolder();

// The user's configuration folder, ending in a separator: $XDG_CONFIG_HOME, or ~/.config when that is
// unset, empty or relative (the XDG rules ignore a relative one); the local application data folder on
// Windows. Empty when there is no home to put it in.
std::string userConfigFolder();

// '/' here; '\\' and '/' on Windows.
bool isPathDelimiter(char c);

// The path names a folder (following symbolic links).
bool directoryExists(const std::string& path);
// The path names a regular file (following symbolic links). Folders, pipes, devices and sockets are not
// files: reading one as a picture or an INI file could block or never end.
bool fileExists(const std::string& path);

// The process's current folder, without a trailing separator (but for the root).
std::string currentFolder();
// Throws Exception naming the folder when it cannot be entered.
void setCurrentFolder(const std::string& folder);

// The full path: a relative path is taken against the current folder; "." and ".." are resolved by the
// text alone (symbolic links are not followed), repeated separators are merged, a trailing separator is
// kept. The empty path stays empty.
std::string expandFileName(const std::string& path);

// Without its trailing separators, but for a root's own ("/", or a drive's after its colon), so that
// the last component is the folder's name.
std::string withoutTrailingDelimiters(std::string path);

// Up to and including the last separator (or drive colon on Windows); empty when there is none.
std::string extractFilePath(const std::string& path);
// What follows the last separator (or drive colon on Windows).
std::string extractFileName(const std::string& path);
// The last component from its last "." on, the dot included; empty when that component has no dot.
std::string extractFileExt(const std::string& path);

// Only the ASCII letters a to z change.
std::string upperAscii(std::string s);

// The path's extension, without its dot and without regard to ASCII case, is one of `extensions`
// (lower case, without dots).
bool hasExtension(const std::string& path, const std::vector<std::string>& extensions);

struct FolderEntry {
    std::string Name;
    bool Folder = false; // a folder, or a symbolic link to one
    bool Link = false;   // a symbolic link
};
struct FolderListing {
    // What tells the folder from every other, whichever path (or symbolic link) reaches it.
    std::string Identity;
    // The file system it is on (a number that tells it from the others mounted now), and whether
    // that is one of the kernel's views of itself (/proc, /sys and the like), which hold no pictures
    // and whose trees lead back into the whole file system.
    uint64_t Device = 0;
    bool Pseudo = false;
    // Entries of every kind (hidden ones too), without "." and "..", in the order the file system gives.
    std::vector<FolderEntry> Entries;
};
// Both empty when the folder is missing or cannot be read.
FolderListing listFolder(const std::string& folder);

// The user's locale, without regard to case; texts that the locale finds equal are ordered by their
// bytes, so that the order is total and the same on every run. Negative, 0 or positive.
int compareTextLocale(const std::string& a, const std::string& b);
// Sorts in the order of compareTextLocale, computing each text's collation key once.
void sortLocale(std::vector<std::string>& texts);

// What tells one version of a file from another: its size, its modification time and, where the
// file system numbers its files, that number (the inode, on its device).
struct FileStamp {
    int64_t Size = -1; // -1: no such regular file
    int64_t ModifiedNs = 0;
    uint64_t Device = 0, Inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at `path` now; Size -1 when there is none.
FileStamp fileStamp(const std::string& path);
// What a read may leave unread: a file larger than `MaxSize` (known from its size before anything is
// read) is refused; `Useful`, given the first `HeadBytes` bytes (the whole file when it is smaller)
// and the file's size, says how many bytes from the start are worth reading (-1: none, the file is
// refused); only those are read. `Length` (when not -1) reads exactly that many from the start of
// a file that must have the stamp given.
struct ReadLimits {
    int64_t MaxSize = -1; // none
    int64_t HeadBytes = 256 << 10;
    std::function<int64_t(const QByteArray& head, int64_t fileSize)> Useful;
    int64_t Length = -1;
};

// The content of the regular file at `path` (whole, or what `limits` leave of it), and the stamp of
// the file that was read. Throws Exception when it is no regular file, cannot be read, or the
// limits refuse it. Runs
// on a worker: it may block as long as the file system does (TReadingFile, Workers.h).
QByteArray readFileBytes(const std::string& path, FileStamp* stamp = nullptr, const ReadLimits& limits = {});

} // namespace toolkit
