#include "toolkit/ThumbnailCache.h"

#include "toolkit/ColourSpace.h"
#include "toolkit/PictureDecoder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <cmath>
#include <cstdlib>
#include <string_view>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace toolkit {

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

QByteArray secondsText(const FileStamp& stamp) {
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

// A thumbnail serves a cell when it has the cell's pixels (to within the rounding of its maker)
// and the picture's proportions, to within a pixel.
bool serves(QSize thumbnail, QSize cell, QSize picture) {
    if (thumbnail.width() < cell.width() - 1 || thumbnail.height() < cell.height() - 1) return false;
    const double w = picture.width(), h = picture.height();
    return std::abs(thumbnail.height() - thumbnail.width() * h / w) <= 1 &&
           std::abs(thumbnail.width() - thumbnail.height() * w / h) <= 1;
}

QImage scaledFor(const QImage& image, const DecodeJob& job) {
    const QImage cell = image.size() == job.Size
                            ? image
                            : image.scaled(job.Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return toColourSpace(cell, job.ColourSpace);
}

// The thumbnail in `folder`, when it is fresh and serves the cell; else null.
QImage readFresh(const SharedThumbnail& file, const QByteArray& name, const SizeClass& c,
                 const DecodeJob& job) {
    QByteArray bytes;
    try {
        bytes = readFileBytes(file.Folder + '/' + c.Folder + '/' + name.toStdString());
    } catch (...) {
        return {};
    }
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "png");
    reader.setAutoTransform(false);
    if (!serves(reader.size(), job.Size, job.PictureSize)) return {};
    // The text is read with the image: QImageReader::text() takes a key's first ':' for its end.
    const QImage image = reader.read();
    if (image.isNull() || image.text(QStringLiteral("Thumb::URI")).toUtf8() != thumbnailUri(file.Path) ||
        image.text(QStringLiteral("Thumb::MTime")).trimmed().toUtf8() != secondsText(file.Stamp))
        return {};
    const QString size = image.text(QStringLiteral("Thumb::Size")).trimmed();
    if (!size.isEmpty() && size.toLongLong() != file.Stamp.Size) return {};
    return scaledFor(image, job);
}

#ifndef _WIN32

// Makes the folder and those above it that are missing, each for its owner alone.
bool makeFolders(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t up = folder.find_last_of('/');
    if (up != std::string::npos && up > 0 && !makeFolders(folder.substr(0, up))) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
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
void writeAtomically(const std::string& folder, const QByteArray& name, const QByteArray& bytes) {
    if (bytes.isEmpty() || !makeFolders(folder)) return;
    std::string temporary = folder + '/' + name.toStdString() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data()); // made for its owner alone (0600)
    if (fd < 0) return;
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), (folder + '/' + name.toStdString()).c_str()) != 0)
        ::unlink(temporary.c_str());
}

#else

void writeAtomically(const std::string&, const QByteArray&, const QByteArray&) {}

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
    writeAtomically(file.Folder + '/' + FailFolder, thumbnailName(file.Path), pngOf(empty, file));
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

std::shared_ptr<const SharedThumbnail> SharedThumbnail::For(const std::string& path, const FileStamp& stamp,
                                                            bool undecodable) {
    const std::string folder = thumbnailCacheFolder();
    if (folder.empty() || !isAbsolute(path) || stamp.Size < 0) return nullptr;
    // The cache's own files are shown as they are, never thumbnailed again.
    if (path.compare(0, folder.size() + 1, folder + '/') == 0) return nullptr;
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

QImage decodeThroughCache(const DecodeJob& job) {
    const SharedThumbnail& file = *job.Shared;
    DecodeJob plain = job;
    plain.Shared.reset();
    if (file.Undecodable) {
        recordFailure(file);
        return {};
    }
    const SizeClass* fit = classCovering(job.Size);
    if (!fit || job.IsNull() || job.Source != QRect(QPoint(0, 0), job.PictureSize)) return plain.Run();

    const QByteArray name = thumbnailName(file.Path);
    for (const SizeClass* c = fit; c != std::end(SizeClasses); ++c)
        if (QImage cell = readFresh(file, name, *c, job); !cell.isNull()) return cell;
    if (!plain.Thumbnail.isEmpty()) return plain.Run(); // the camera's own: not worth keeping

    // From the picture, at the size of its class; kept in sRGB, as the cache's readers expect.
    if (plain.Buffer.isEmpty() && plain.Fetch) plain.Buffer = plain.Fetch();
    if (plain.Buffer.isEmpty()) return {}; // the file changed since: nothing true to keep
    DecodeJob whole = plain;
    whole.Size = thumbnailSize(job.PictureSize, *fit);
    whole.ColourSpace = QColorSpace::SRgb;
    const QImage made = whole.Run();
    if (made.isNull()) {
        recordFailure(file);
        return {};
    }
    writeAtomically(file.Folder + '/' + fit->Folder, name, pngOf(made, file));
    return scaledFor(made, job);
}

} // namespace toolkit
