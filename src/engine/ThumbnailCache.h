#pragma once
// The thumbnails that the desktop's programs share (the freedesktop Thumbnail Managing Standard):
// PNG files in $XDG_CACHE_HOME/thumbnails/normal (at most 128 pixels) and large (at most 256),
// named by the MD5 of the picture file's file:// URI, each carrying that URI, the file's
// modification time and its size as text. A thumbnail is fresh while its time is the file's.
//
// A strip cell's decode goes through the cache: the cell is drawn from a fresh thumbnail of a size
// class that covers it; failing that from the camera's thumbnail, or from the picture, whose
// thumbnail is then written there (a picture that cannot be decoded gets an entry among the
// failures). All of it runs on the decode's worker, in a wrapper around the cell's job
// (throughCache), never on the window's thread. Files are written whole or not at all (a temporary file in
// the same folder, renamed); a cache that cannot be read or written changes nothing but the time a cell
// takes.
//
// Nobody else can turn the cache against the viewer: its folders below $XDG_CACHE_HOME are used
// only when they are the user's own, writable by nobody else, and no symbolic link (else the cell
// is decoded as if there were no cache); a file at a thumbnail's name is read only when it is no
// larger than a thumbnail of its class can be, and decoded only when its header claims no more
// pixels than the class has and its chunks claim no more bytes than the file holds; the cache's own
// files, by whatever path, are never thumbnailed.
#include "engine/PictureDecoder.h"
#include "toolkit/Files.h"

#include <QByteArray>
#include <QImage>
#include <memory>
#include <string>

namespace engine {

// What a cell's decode needs to find and keep its file's thumbnail. Made on the window's thread.
struct SharedThumbnail {
    std::string Path;         // absolute
    toolkit::FileStamp Stamp; // of the file whose bytes are decoded
    std::string Folder;       // the cache's: $XDG_CACHE_HOME/thumbnails
    // The file could not be opened as a picture: its wrapper only records that among the failures.
    bool Undecodable = false;

    // Null for a file that the cache does not take: one given by a relative path or without a
    // stamp, or when there is no folder for the cache (no home). Whether the file lies inside the
    // cache's own folder is found on the worker, which may touch the disk.
    static std::shared_ptr<const SharedThumbnail>
    For(const std::string& path, const toolkit::FileStamp& stamp, bool undecodable = false);
};

// $XDG_CACHE_HOME/thumbnails when that is an absolute path, else ~/.cache/thumbnails; empty when
// neither can be had.
std::string thumbnailCacheFolder();

// The file's absolute URI as the cache names it: "file://" and the path's bytes, those outside
// RFC 2396's path characters percent-encoded ("/home/me/a b.jpg" is "file:///home/me/a%20b.jpg").
QByteArray thumbnailUri(const std::string& path);
// The file name of its thumbnail: the URI's MD5 in hexadecimal, then ".png".
QByteArray thumbnailName(const std::string& path);

// The bytes of a cache entry taken as the thumbnail of `file` in a class of `classPixels`, for a
// cell of `cell` pixels of a picture of `picture` pixels: the thumbnail as stored when it is fresh
// and serves the cell; else null. Too many bytes for a thumbnail of the class, a header that claims
// more pixels than the class has, or a chunk that claims more bytes than there are, are refused
// before anything is decoded. Thread-safe.
QImage readThumbnailEntry(QByteArray bytes, const SharedThumbnail& file, int classPixels, QSize cell,
                          QSize picture);

// The wrapper that takes a cell's decode of `file` through the cache (DecodeQueue::Add): it reads
// and writes the cache's files and runs the job where the cache has nothing that serves. Its file
// work is one stretch that a cancel does not stop (DecodeCancel.h). Thread-safe.
DecodeWrapper throughCache(std::shared_ptr<const SharedThumbnail> file);

} // namespace engine
