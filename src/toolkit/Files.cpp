/*
 * Works on paths as byte strings and goes to the file system for listings, stamps and whole or
 * partial reads, with separate code for Windows and for POSIX systems. A folder that cannot be
 * opened gives an empty listing, while readFileBytes and setCurrentFolder throw an Exception. On
 * POSIX, openPath lies beneath listings, reads and the stamps of long paths, so these accept paths
 * beyond PATH_MAX. A read checks the size, then may look at the head to decide how much more to
 * fetch. Comparing and sorting share one collation per thread and break ties by bytes, so both
 * give the same order.
 */
#include "toolkit/Files.h"

#include "toolkit/Exception.h"
#include "toolkit/Text.h"
#include "toolkit/Workers.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include <fstream>
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/statfs.h>
#endif
#include <unistd.h>
#endif

#ifndef _WIN32
#ifndef O_PATH
#define O_PATH O_RDONLY // where there is no opening a folder only to reach further
#endif
namespace {

// open(2), also for a path longer than the system takes in one call: then folder by folder, each
// opened relative to the one before.
int openPath(const std::string& path, int flags) {
    // PATH_MAX counts the terminating zero, so a path of exactly that size already has to be
    // walked.
    if (path.size() < PATH_MAX) return open(path.c_str(), flags);
    // A relative path starts from the current folder. A path this long is never empty, so path[0]
    // exists.
    int dir = open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t start = path.find_first_not_of('/');
    while (dir >= 0 && start != std::string::npos) {
        const size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
        // Skips runs of slashes, so "a//b/" has the parts "a" and "b", and "b" counts as the last
        // one despite the slash after it.
        const size_t next = end == std::string::npos ? end : path.find_first_not_of('/', end);
        if (next == std::string::npos) { // the last part: the file or folder itself
            // The caller's flags apply to the last part only; the folders on the way are opened
            // just to be passed through.
            const int fd = openat(dir, part.c_str(), flags);
            close(dir);
            return fd;
        }
        const int inner = openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // Closed as soon as the next folder is open or has failed, so at most two descriptors are
        // held and none is left behind on failure.
        close(dir);
        dir = inner;
        start = next;
    }
    return dir; // the path named the root, or could not be followed (-1)
}

} // namespace
#endif

namespace toolkit {

namespace {

#ifdef _WIN32
std::string toBytes(const std::filesystem::path& p) {
    return p.string();
}
#else
std::string toBytes(const std::filesystem::path& p) {
    return p.native();
}
#endif

// The index of the last separator (or drive colon on Windows), or npos.
size_t lastDelimiter(const std::string& path) {
    // The test comes before the decrement takes effect in the body, so the unsigned index reaches
    // 0 without wrapping and an empty path skips the loop.
    for (size_t i = path.size(); i-- > 0;) {
#ifdef _WIN32
        if (path[i] == ':') return i;
#endif
        if (isPathDelimiter(path[i])) return i;
    }
    return std::string::npos;
}

// Touches ASCII letters only, so the bytes of a multi-byte character pass unchanged whatever the
// locale.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

// The result ends in a separator, so a file name can be appended directly.
std::string programFolder() {
    std::string folder;
#ifdef __linux__
    std::error_code ec;
    // The link names the running executable itself, even when the program was started through a
    // symbolic link or found by PATH.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) folder = exe.parent_path().native();
#elif defined(_WIN32)
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // A count of MAX_PATH means the name was cut short; it is then left to Qt below.
    if (n > 0 && n < MAX_PATH) folder = extractFilePath(std::string(exe, n));
#endif
    if (folder.empty()) folder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    if (folder.empty() || folder.back() != PathDelim) folder += PathDelim;
    return folder;
}

std::string userConfigFolder() {
    std::string folder;
#ifdef _WIN32
    folder = QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                 .toStdString();
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME. With neither usable
    // the result is empty, without a separator, so that it cannot be mistaken for the root.
    if (config && isPathDelimiter(config[0]))
        folder = config;
    else if (home && home[0])
        folder = std::string(home) + PathDelim + ".config";
#endif
    if (!folder.empty() && !isPathDelimiter(folder.back())) folder += PathDelim;
    return folder;
}

bool isPathDelimiter(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

bool directoryExists(const std::string& path) {
    // The error_code overload makes a missing or unreachable path answer false instead of
    // throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), ec);
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

std::string currentFolder() {
    std::error_code ec;
    auto folder = std::filesystem::current_path(ec);
    return ec ? std::string() : toBytes(folder);
}

void setCurrentFolder(const std::string& folder) {
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::current_path(std::filesystem::path(folder), ec);
    else
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) throw Exception("Cannot enter folder \"" + folder + "\": " + ec.message());
}

std::string expandFileName(const std::string& path) {
    if (path.empty()) return {};
#ifdef _WIN32
    DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    // The first call returns the room needed including the terminating zero, the second the length
    // without it, hence the resize after it.
    if (size == 0) return path;
    std::string full(size, '\0');
    size = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
    full.resize(size);
    return full;
#else
    // Works on the text alone: links are not resolved, so ".." drops the name before it even if
    // that name is a link. "/a/./b/../c//" leaves the parts "a" and "c" and becomes "/a/c/", a
    // trailing separator being kept as one. The parts are views into this string, which must
    // outlive them.
    const std::string full = isPathDelimiter(path[0]) ? path : currentFolder() + PathDelim + path;
    std::vector<std::string_view> parts;
    std::string_view rest(full);
    while (!rest.empty()) {
        size_t sep = rest.find(PathDelim);
        std::string_view part = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root there is nothing to drop, so "/../a" becomes "/a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (auto part : parts)
        out.append(1, PathDelim).append(part);
    if (out.empty() || isPathDelimiter(path.back())) out += PathDelim;
    return out;
#endif
}

std::string withoutTrailingDelimiters(std::string path) {
    // Stops at one character so that "/" survives; on Windows "C:\" keeps its separator, since
    // "C:" means the drive's current folder.
    while (path.size() > 1 && isPathDelimiter(path.back())) {
#ifdef _WIN32
        if (path[path.size() - 2] == ':') break;
#endif
        path.pop_back();
    }
    return path;
}

std::string extractFilePath(const std::string& path) {
    size_t i = lastDelimiter(path);
    // The separator stays with the folder: "/a/b.jpg" splits into "/a/" and "b.jpg", and the two
    // joined give the path back.
    return i == std::string::npos ? std::string() : path.substr(0, i + 1);
}

std::string extractFileName(const std::string& path) {
    size_t i = lastDelimiter(path);
    return i == std::string::npos ? path : path.substr(i + 1);
}

std::string extractFileExt(const std::string& path) {
    // Searching the name alone keeps a dot in a folder from counting. The extension includes its
    // dot: "a.tar.gz" gives ".gz", and ".hidden" is all extension.
    std::string name = extractFileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The extensions must be given in lower case and without the dot, as only the path's letters are
// folded: ".JPG" matches "jpg", but "JPG" in the list would match nothing that has letters.
bool hasExtension(const std::string& path, const std::vector<std::string>& extensions) {
    const std::string ext = extractFileExt(path);
    if (ext.empty()) return false;
    return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) {
        return e.size() + 1 == ext.size() && std::equal(e.begin(), e.end(), ext.begin() + 1,
                                                        [](char a, char b) { return a == lowerAscii(b); });
    });
}

#ifdef _WIN32
FolderListing listFolder(const std::string& folder) {
    FolderListing listing;
    if (folder.empty()) return listing;
    std::string all = folder;
    // A bare "C:" gets no separator, so that it lists the drive's current folder and not its root.
    if (!isPathDelimiter(all.back()) && all.back() != ':') all += PathDelim;
    all += '*';
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(all.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return listing;
    do {
        const std::string name(found.cFileName);
        if (name != "." && name != "..")
            listing.Entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(h, &found));
    FindClose(h);
    std::error_code ec;
    listing.Identity = std::filesystem::canonical(std::filesystem::path(folder), ec).string();
    return listing;
}
#else
FolderListing listFolder(const std::string& folder) {
    FolderListing listing;
    if (folder.empty()) return listing;
    // Everything below goes through this one descriptor, so the identity, the file system and the
    // entries belong to the same folder even if the path is renamed meanwhile.
    const int fd = openPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return listing;
    struct stat st {};
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close. It stays usable for fstatat until then.
    DIR* dir = fstat(fd, &st) == 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        close(fd);
        return listing;
    }
    // Device and inode together are the same for whichever path leads to the folder, which lets a
    // caller recognise one reached again through a link.
    listing.Identity = std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino);
    listing.Device = uint64_t(st.st_dev);
#ifdef __linux__
    struct statfs fs {};
    // The cast keeps a magic number with its top bit set from comparing as negative where f_type
    // is a signed 32-bit value.
    if (fstatfs(fd, &fs) == 0) switch (static_cast<unsigned long>(fs.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
        case 0x62656570: // configfs
        case 0x65735543: // fusectl
            listing.Pseudo = true;
            break;
        default:
            break;
        }
#endif
    while (const dirent* entry = readdir(dir)) {
        // Copied at once, because the next readdir may overwrite the entry.
        std::string name(entry->d_name);
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        bool isLink = entry->d_type == DT_LNK;
        // Only a link, or a file system that does not say, costs a look at the entry itself.
        if (entry->d_type == DT_UNKNOWN && fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            isLink = S_ISLNK(st.st_mode);
        // This look follows links, so a link to a folder counts as a folder and a dangling one
        // does not; isLink still tells them from plain entries.
        if (isLink || entry->d_type == DT_UNKNOWN)
            isFolder = fstatat(fd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
        listing.Entries.push_back({std::move(name), isFolder, isLink});
    }
    closedir(dir);
    return listing;
}
#endif

namespace {

// Qt's collator ignores the case setting in the C locale (its sort keys are then case-sensitive), so
// there the texts are compared case-folded, code point by code point.
struct UserCollation {
    QLocale locale;
    QCollator collator;
    bool plain;

    // The locale member is declared first, so it is ready when the collator is built from it.
    UserCollation() : collator(locale), plain(locale.language() == QLocale::C) {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
};

// The user's locale can change while the program runs (QLocale::setDefault); follow it.
const UserCollation& userCollation() {
    // One per thread, as a QCollator may not be shared between threads without locking. The
    // reference returned holds until this thread asks again after a change of locale.
    thread_local std::optional<UserCollation> cached;
    if (!cached || cached->locale != QLocale()) cached.emplace();
    return *cached;
}

int sign(int n) {
    return (n > 0) - (n < 0);
}

int compareBytes(const std::string& a, const std::string& b) {
    return sign(a.compare(b));
}

} // namespace

int compareTextLocale(const std::string& a, const std::string& b) {
    const UserCollation& c = userCollation();
    int order = c.plain ? toQString(a).toCaseFolded().compare(toQString(b).toCaseFolded())
                        : c.collator.compare(toQString(a), toQString(b));
    // Texts that differ only in case tie in the collation, and the bytes then decide: "A.jpg"
    // comes before "a.jpg". Zero therefore means identical bytes.
    return order != 0 ? sign(order) : compareBytes(a, b);
}

// Sorts indices by keys made once for each text, since converting in every comparison would repeat
// the costly part. The tie-break leaves only identical texts equal, so std::sort not being stable
// makes no difference.
void sortLocale(std::vector<std::string>& texts) {
    const UserCollation& c = userCollation();
    std::vector<size_t> order(texts.size());
    std::iota(order.begin(), order.end(), size_t(0));
    auto sortBy = [&](const auto& keys, auto compareKeys) {
        std::sort(order.begin(), order.end(), [&](size_t i, size_t j) {
            int k = compareKeys(keys[i], keys[j]);
            return k != 0 ? k < 0 : texts[i] < texts[j];
        });
    };
    if (c.plain) {
        std::vector<QString> keys;
        keys.reserve(texts.size());
        for (const auto& t : texts)
            keys.push_back(toQString(t).toCaseFolded());
        sortBy(keys, [](const QString& x, const QString& y) { return x.compare(y); });
    } else {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(texts.size());
        for (const auto& t : texts)
            keys.push_back(c.collator.sortKey(toQString(t)));
        sortBy(keys, [](const QCollatorSortKey& x, const QCollatorSortKey& y) { return x.compare(y); });
    }
    std::vector<std::string> sorted;
    sorted.reserve(texts.size());
    // The texts may be moved out only now, because the tie-break reads them throughout the sort.
    for (size_t i : order)
        sorted.push_back(std::move(texts[i]));
    texts = std::move(sorted);
}

#ifdef _WIN32
FileStamp fileStamp(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    FileStamp stamp;
    if (!std::filesystem::is_regular_file(p, ec)) return stamp;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec) return stamp;
    const auto time = std::filesystem::last_write_time(p, ec);
    if (ec) return stamp;
    // Filled in only after both queries succeeded, so a stamp never has a size without its time.
    stamp.Size = int64_t(size);
    stamp.ModifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return stamp;
}

QByteArray readFileBytes(const std::string& path, FileStamp* stamp, const ReadLimits& limits) {
    const TReadingFile reading;
    const FileStamp before = fileStamp(path);
    if (before.Size < 0) throw Exception("Cannot open file " + path);
    if (limits.MaxSize >= 0 && before.Size > limits.MaxSize) throw Exception("File too large " + path);
    if (limits.Length > before.Size) throw Exception("Cannot read file " + path);
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) throw Exception("Cannot open file " + path);
    int64_t length = limits.Length >= 0 ? limits.Length : before.Size;
    QByteArray data(qsizetype(length), Qt::Uninitialized);
    // Limited to the length wanted, so a file shorter than HeadBytes is simply all head.
    const int64_t head = std::min(length, std::max<int64_t>(limits.HeadBytes, 0));
    in.read(data.data(), head);
    if (in.gcount() != head) throw Exception("Cannot read file " + path);
    if (limits.Useful && limits.Length < 0) {
        length = std::clamp<int64_t>(limits.Useful(data.left(qsizetype(head)), before.Size), -1, length);
        if (length < 0) throw Exception("Cannot read file " + path);
        // The head is already in the buffer; a shorter length would make the remaining count below
        // negative.
        length = std::max(length, head);
        data.resize(qsizetype(length));
    }
    in.read(data.data() + head, length - head);
    // A file that changed while it was read is not the file whose stamp we give.
    if (in.gcount() != length - head || fileStamp(path) != before)
        throw Exception("Cannot read file " + path);
    if (stamp) *stamp = before;
    return data;
}
#else
namespace {

FileStamp stampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.Size = int64_t(st.st_size);
    // Widened before multiplying, since seconds times 1000000000 does not fit in 32 bits.
    stamp.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.Device = uint64_t(st.st_dev);
    stamp.Inode = uint64_t(st.st_ino);
    return stamp;
}

} // namespace

FileStamp fileStamp(const std::string& path) {
    struct stat st {};
    if (path.size() < PATH_MAX) {
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        return stampOf(st);
    }
    // Where O_PATH exists this needs no read permission on the file, just as stat above does not.
    const int fd = openPath(path, O_PATH | O_CLOEXEC);
    const bool ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (fd >= 0) close(fd);
    return ok ? stampOf(st) : FileStamp{};
}

QByteArray readFileBytes(const std::string& path, FileStamp* stamp, const ReadLimits& limits) {
    const TReadingFile reading; // open, fstat and read may each wait on the file system
    // Opened without blocking: a FIFO named like a picture must not hang the worker.
    const int fd = openPath(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw Exception("Cannot open file " + path);
    // Closes the descriptor on every way out, the many throws below included, as well as one from
    // Useful.
    struct Close {
        int fd;
        ~Close() { close(fd); }
    } closer{fd};
    struct stat st {};
    // Asked of the open descriptor, not the path, so the checks, the stamp and the bytes all
    // concern one file even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw Exception("Cannot open file " + path);
    // Refused from its size alone: nothing of a file that cannot be a picture is read.
    const int64_t size = int64_t(st.st_size);
    if (limits.MaxSize >= 0 && size > limits.MaxSize) throw Exception("File too large " + path);
    if (limits.Length > size) throw Exception("Cannot read file " + path);
    // A negative Length means the whole file. When Length is given, Useful is not asked.
    int64_t length = limits.Length >= 0 ? limits.Length : size;
    QByteArray data;
    auto readUpTo = [&](qsizetype from, qsizetype to) {
        // One read may return fewer bytes than asked for, so it goes on until the range is full;
        // an interrupted call is simply repeated.
        while (from < to) {
            const ssize_t n = read(fd, data.data() + from, size_t(to - from));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw Exception("Cannot read file " + path); // an error, or the file shrank
            from += n;
        }
    };
    // The head first: what follows the useful part of a file is never read, nor allocated for.
    const qsizetype head = qsizetype(std::min(length, std::max<int64_t>(limits.HeadBytes, 0)));
    if (limits.Useful && limits.Length < 0) {
        data.resize(head);
        readUpTo(0, head);
        // Example: for a file of 1000 bytes with a head of 100, an answer of 600 reads 500 more,
        // 5000 is cut to 1000, 40 is raised to the 100 already read, and any negative answer
        // refuses the file.
        length = std::clamp<int64_t>(limits.Useful(data, size), -1, length);
        if (length < 0) throw Exception("Cannot read file " + path);
        length = std::max<int64_t>(length, head);
    }
    // Zero when no head was read, and the next call then reads the whole length; otherwise it goes
    // on after the head, where the descriptor already stands.
    const qsizetype done = data.size();
    data.resize(qsizetype(length));
    readUpTo(done, data.size());
    // Set only once all bytes are in, so a caller's stamp is left alone when the read throws.
    if (stamp) *stamp = stampOf(st);
    return data;
}
#endif

} // namespace toolkit
