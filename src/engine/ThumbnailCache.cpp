#include "engine/ThumbnailCache.h"

#include "engine/ColourSpace.h"
#include "engine/PictureDecoder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <cmath>
#include <cstdlib>
#include <string_view>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace engine {

namespace {

struct SizeClass {
    const char* Folder;
    int Pixels; // the most either side may have
};
constexpr SizeClass SizeClasses[] = {{"normal", 128}, {"large", 256}};

// Where this program records the pictures it could not decode: a folder of its own, by version,
// since another version may decode what this one cannot.
const std::string FailFolder = "fail/sorvel-" SORVEL_VERSION;

bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

QByteArray secondsText(const toolkit::FileStamp& stamp) {
    const int64_t seconds = stamp.ModifiedNs >= 0 ? stamp.ModifiedNs / 1000000000
                                                  : -((-stamp.ModifiedNs + 999999999) / 1000000000);
    return QByteArray::number(qint64(seconds));
}

// The smallest class whose thumbnails have at least the cell's pixels; null when none has.
const SizeClass* classCovering(QSize cell) {
    for (const SizeClass& c : SizeClasses)
        if (std::max(cell.width(), cell.height()) <= c.Pixels) return &c;
    return nullptr;
}

// The picture fitted into the class's square, never enlarged.
QSize thumbnailSize(QSize picture, const SizeClass& c) {
    const int longest = std::max(picture.width(), picture.height());
    if (longest <= c.Pixels) return picture;
    const double f = double(c.Pixels) / longest;
    return QSize(std::max(1, int(std::lround(picture.width() * f))),
                 std::max(1, int(std::lround(picture.height() * f))));
}

// The most bytes a thumbnail of the class can take: a PNG of 16 bits a channel with alpha, stored
// without compression, with its framing, and room for its text and other chunks (the URI of a long
// path percent-encoded, a colour profile). Anything larger at a thumbnail's name is not read.
qint64 mostBytes(int pixels) {
    const qint64 raw = qint64(pixels) * (8 * qint64(pixels) + 1);
    return raw + raw / 64 + (256 << 10);
}

// A thumbnail serves a cell when it has the cell's pixels (to within the rounding of its maker)
// and the picture's proportions: its short side is the long side's share, rounded either way.
bool serves(QSize thumbnail, QSize cell, QSize picture) {
    if (thumbnail.width() < cell.width() - 1 || thumbnail.height() < cell.height() - 1) return false;
    return sameProportions(thumbnail, picture);
}

QImage scaledFor(const QImage& image, const DecodeJob& job) {
    const QImage cell = image.size() == job.Size
                            ? image
                            : image.scaled(job.Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return toProfile(cell, job.ColourSpace);
}

// The PNG's size from its header, when its chunks hold together: the first is IHDR, each lies
// inside the bytes, and IEND ends them (`end` receives where). libpng takes a chunk's stated length
// on trust and allocates it before reading: a tEXt chunk claiming a gigabyte in a file of 300 bytes
// cost seconds and gigabytes in QImageReader::size(). Invalid when they do not hold.
QSize pngSize(const QByteArray& b, qsizetype* end) {
    auto u32 = [&](qsizetype at) {
        return quint32(uchar(b[at])) << 24 | quint32(uchar(b[at + 1])) << 16 |
               quint32(uchar(b[at + 2])) << 8 | quint32(uchar(b[at + 3]));
    };
    if (!b.startsWith("\x89PNG\r\n\x1A\n")) return {};
    QSize size;
    for (qsizetype at = 8; at + 12 <= b.size();) {
        const quint32 length = u32(at);
        if (length > quint32(b.size() - at - 12)) return {};
        const QByteArray type = b.mid(at + 4, 4);
        if (at == 8) {
            if (type != "IHDR" || length != 13) return {};
            const quint32 w = u32(at + 8), h = u32(at + 12);
            if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return {};
            size = QSize(int(w), int(h));
        }
        at += 12 + qsizetype(length);
        if (type == "IEND") {
            *end = at;
            return size;
        }
    }
    return {};
}

} // namespace

QImage readThumbnailEntry(QByteArray bytes, const SharedThumbnail& file, int classPixels, QSize cell,
                          QSize picture) {
    if (picture.isEmpty() || bytes.size() > mostBytes(classPixels)) return {};
    // From the header alone: a bitmap larger than its class is no thumbnail of it, whatever it
    // claims to be, and is never decoded.
    qsizetype end = 0;
    const QSize size = pngSize(bytes, &end);
    if (!size.isValid() || std::max(size.width(), size.height()) > classPixels ||
        !serves(size, cell, picture))
        return {};
    bytes.truncate(end);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "png");
    reader.setAutoTransform(false);
    // The text is read with the image: QImageReader::text() takes a key's first ':' for its end.
    const QImage image = reader.read();
    if (image.isNull() || image.size() != size ||
        image.text(QStringLiteral("Thumb::URI")).toUtf8() != thumbnailUri(file.Path) ||
        image.text(QStringLiteral("Thumb::MTime")).trimmed().toUtf8() != secondsText(file.Stamp))
        return {};
    const QString stated = image.text(QStringLiteral("Thumb::Size")).trimmed();
    if (!stated.isEmpty() && stated.toLongLong() != file.Stamp.Size) return {};
    return image;
}

namespace {

#ifndef _WIN32

// A folder of the cache, open. The cache is used only through folders that are the user's own and
// that nobody else may write into (the standard asks for 0700), reached without following a
// symbolic link below $XDG_CACHE_HOME: another user's planted file, or a link that sends our
// writes elsewhere, would otherwise be trusted. Files are opened and renamed relative to it.
class CacheFolder {
public:
    enum State { Missing, Untrusted, Open };

    CacheFolder() = default;
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;
    ~CacheFolder() {
        if (Fd >= 0) ::close(Fd);
    }

    // `sub` ("normal", "fail/sorvel-1.0") of the cache's folder `root` ($XDG_CACHE_HOME/thumbnails),
    // made for its owner alone where missing when `create`.
    State OpenIn(const std::string& root, const std::string& sub, bool create) {
        const size_t slash = root.find_last_of('/');
        const std::string base = root.substr(0, std::max<size_t>(slash, 1));
        // $XDG_CACHE_HOME itself may be a link (a cache moved to another disk): it is the user's choice.
        if (create && !makeFolders(base)) return Missing;
        Fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Fd < 0) return Missing;
        const std::string path = root.substr(slash + 1) + '/' + sub;
        for (size_t begin = 0; begin <= path.size();) {
            const size_t end = std::min(path.find('/', begin), path.size());
            const std::string name = path.substr(begin, end - begin);
            begin = end + 1;
            if (const State s = Enter(name, create); s != Open) return s;
        }
        return Open;
    }

    int Fd = -1;

private:
    State Enter(const std::string& name, bool create) {
        int next = ::openat(Fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Another writer may make it at the same moment: then it is opened and checked as any other.
        if (next < 0 && errno == ENOENT && create &&
            (::mkdirat(Fd, name.c_str(), 0700) == 0 || errno == EEXIST))
            next = ::openat(Fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // A link, or a file where the folder should be, is not ours to use; a missing folder is
            // an empty cache.
            struct stat st;
            return ::fstatat(Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? Untrusted : Missing;
        }
        ::close(Fd);
        Fd = next;
        struct stat st;
        if (::fstat(Fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)))
            return Untrusted;
        return Open;
    }

    // Makes the folder and those above it that are missing, each for its owner alone.
    static bool makeFolders(const std::string& folder) {
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
        const size_t up = folder.find_last_of('/');
        if (up != std::string::npos && up > 0 && !makeFolders(folder.substr(0, up))) return false;
        return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
    }
};

// The bytes of the file `name` in the folder, when it is a regular file no larger than `most`;
// else empty. Never blocks on a pipe, never follows a link.
QByteArray readEntry(const CacheFolder& folder, const QByteArray& name, qint64 most) {
    const int fd = ::openat(folder.Fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= most) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        if (done != bytes.size()) bytes.clear();
    }
    ::close(fd);
    return bytes;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

// The file appears whole or not at all: written under a name of its own in the same folder, then
// renamed over the old one, so that no reader, of this program or another, meets half a file.
void writeAtomically(const std::string& root, const std::string& sub, const QByteArray& name,
                     const QByteArray& bytes) {
    CacheFolder folder;
    if (bytes.isEmpty() || folder.OpenIn(root, sub, true) != CacheFolder::Open) return;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray temporary =
            name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::openat(folder.Fd, temporary.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return;
        const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes);
        const bool closed = ::close(fd) == 0;
        if (!written || !closed ||
            ::renameat(folder.Fd, temporary.constData(), folder.Fd, name.constData()) != 0)
            ::unlinkat(folder.Fd, temporary.constData(), 0);
        return;
    }
}

// The cache's entry for the cell: in the first class, from `fit` up, that has a fresh thumbnail
// serving it. Untrusted when a folder of the cache may not be used.
QImage readFresh(const SharedThumbnail& file, const QByteArray& name, const SizeClass* fit,
                 const DecodeJob& job, bool& untrusted) {
    for (const SizeClass* c = fit; c != std::end(SizeClasses); ++c) {
        CacheFolder folder;
        const CacheFolder::State state = folder.OpenIn(file.Folder, c->Folder, false);
        if (state == CacheFolder::Untrusted) {
            untrusted = true;
            return {};
        }
        if (state == CacheFolder::Missing) continue;
        const QByteArray bytes = readEntry(folder, name, mostBytes(c->Pixels));
        if (bytes.isEmpty()) continue;
        if (QImage image = readThumbnailEntry(bytes, file, c->Pixels, job.Size, job.PictureSize);
            !image.isNull())
            return scaledFor(image, job);
    }
    return {};
}

// The picture lies in the cache's folder or below it, whatever path names either: its own files
// are shown as they are, never thumbnailed again.
bool insideCache(const SharedThumbnail& file) {
    struct stat cache;
    if (::stat(file.Folder.c_str(), &cache) != 0) return false;
    char* real = ::realpath(file.Path.c_str(), nullptr);
    if (!real) return false;
    std::string folder(real);
    std::free(real);
    while (folder.size() > 1) {
        folder.resize(std::max<size_t>(folder.find_last_of('/'), 1));
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0 && st.st_dev == cache.st_dev && st.st_ino == cache.st_ino)
            return true;
    }
    return false;
}

#else

void writeAtomically(const std::string&, const std::string&, const QByteArray&, const QByteArray&) {}
QImage readFresh(const SharedThumbnail&, const QByteArray&, const SizeClass*, const DecodeJob&, bool&) {
    return {};
}
bool insideCache(const SharedThumbnail&) {
    return true;
}

#endif

QByteArray pngOf(const QImage& image, const SharedThumbnail& file) {
    // Eight bits a channel with alpha, as the standard asks, whatever the decode gave. The text
    // goes with the image: QImageWriter::setText() would cut each key at its first ':'.
    QImage thumbnail = image.convertToFormat(QImage::Format_ARGB32);
    thumbnail.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(thumbnailUri(file.Path)));
    thumbnail.setText(QStringLiteral("Thumb::MTime"), QString::fromLatin1(secondsText(file.Stamp)));
    thumbnail.setText(QStringLiteral("Thumb::Size"), QString::number(file.Stamp.Size));
    thumbnail.setText(QStringLiteral("Software"), QStringLiteral("Sorvel " SORVEL_VERSION));
    QByteArray png;
    QBuffer device(&png);
    device.open(QIODevice::WriteOnly);
    return QImageWriter(&device, "png").write(thumbnail) ? png : QByteArray();
}

void recordFailure(const SharedThumbnail& file) {
    QImage empty(1, 1, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    writeAtomically(file.Folder, FailFolder, thumbnailName(file.Path), pngOf(empty, file));
}

} // namespace

std::string thumbnailCacheFolder() {
#ifdef _WIN32
    return {}; // the shared cache is the free desktops'
#else
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && isAbsolute(cache)) return std::string(cache) + "/thumbnails";
    const char* home = std::getenv("HOME");
    if (home && isAbsolute(home)) return std::string(home) + "/.cache/thumbnails";
    return {};
#endif
}

std::shared_ptr<const SharedThumbnail>
SharedThumbnail::For(const std::string& path, const toolkit::FileStamp& stamp, bool undecodable) {
    const std::string folder = thumbnailCacheFolder();
    // Whether the file lies inside the cache is asked on the worker (insideCache): it takes the disk.
    if (folder.empty() || !isAbsolute(path) || stamp.Size < 0) return nullptr;
    return std::make_shared<const SharedThumbnail>(SharedThumbnail{path, stamp, folder, undecodable});
}

QByteArray thumbnailUri(const std::string& path) {
    // Unreserved characters and those a path segment may hold, but ';' (as GLib writes them).
    static constexpr std::string_view Kept = "-_.!~*'()/:@&=+$,";
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray uri("file://");
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            Kept.find(char(c)) != std::string_view::npos) {
            uri += char(c);
        } else {
            uri += '%';
            uri += Hex[c >> 4];
            uri += Hex[c & 15];
        }
    }
    return uri;
}

QByteArray thumbnailName(const std::string& path) {
    return QCryptographicHash::hash(thumbnailUri(path), QCryptographicHash::Md5).toHex() + ".png";
}

namespace {

QImage decodeThroughCache(const DecodeJob& job, const SharedThumbnail& file) {
    DecodeJob plain = job;
    // The cache's own files, and a cache whose folders another user could have written into, are
    // left alone: the cell is decoded as if there were no cache.
    if (insideCache(file)) return file.Undecodable ? QImage() : plain.Run();
    if (file.Undecodable) {
        recordFailure(file);
        return {};
    }
    const SizeClass* fit = classCovering(job.Size);
    if (!fit || job.IsNull() || job.Source != QRect(QPoint(0, 0), job.PictureSize)) return plain.Run();

    const QByteArray name = thumbnailName(file.Path);
    bool untrusted = false;
    if (QImage cell = readFresh(file, name, fit, job, untrusted); !cell.isNull()) return cell;
    if (untrusted || !plain.Thumbnail.isEmpty()) return plain.Run(); // the camera's own: not worth keeping

    // From the picture, at the size of its class; kept in sRGB, as the cache's readers expect.
    if (plain.Buffer.isEmpty() && plain.Fetch) plain.Buffer = plain.Fetch();
    if (plain.Buffer.isEmpty()) return {}; // the file changed since: nothing true to keep
    DecodeJob whole = plain;
    whole.Size = thumbnailSize(job.PictureSize, *fit);
    whole.ColourSpace = ColourProfile::SRgb();
    const QImage made = whole.Run();
    if (made.isNull()) {
        recordFailure(file);
        return {};
    }
    writeAtomically(file.Folder, fit->Folder, name, pngOf(made, file));
    return scaledFor(made, job);
}

} // namespace

DecodeWrapper throughCache(std::shared_ptr<const SharedThumbnail> file) {
    return [file = std::move(file)](const DecodeJob& job, DecodeCancel* cancel) {
        // Its files (the cache's, the picture's) are read and written as one stretch.
        const DecodeCancel::Held stretch(cancel);
        return stretch ? decodeThroughCache(job, *file) : QImage();
    };
}

} // namespace engine
