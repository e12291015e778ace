/*
 * Copies a rectangle of the root window into a QImage through memory shared with the X server. The
 * constructor keeps its connection only if the server offers shared memory; without one, Grab
 * returns null images. The segment is made on the first Grab and reused by later ones until the
 * size changes.
 */
#include "ScreenReader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

struct ScreenReader::Shm {
    XShmSegmentInfo Info{};
    XImage* Image = nullptr;
    QSize Size;
};

ScreenReader::ScreenReader() {
    Display* d = XOpenDisplay(nullptr);
    if (d && XShmQueryExtension(d))
        FDisplay = d;
    else if (d)
        XCloseDisplay(d);
}

namespace {

void releaseShm(Display* d, XShmSegmentInfo& info, XImage*& image) {
    if (!image) return;
    XShmDetach(d, &info);
    XDestroyImage(image);
    shmdt(info.shmaddr);
    // A System V segment outlasts the process unless it is removed.
    shmctl(info.shmid, IPC_RMID, nullptr);
    image = nullptr;
}

} // namespace

ScreenReader::~ScreenReader() {
    auto* d = static_cast<Display*>(FDisplay);
    if (FShm) releaseShm(d, FShm->Info, FShm->Image);
    delete FShm;
    if (d) XCloseDisplay(d);
}

QImage ScreenReader::Grab(const QRect& area) {
    auto* d = static_cast<Display*>(FDisplay);
    if (!d || area.isEmpty()) return {};
    if (!FShm) FShm = new Shm;
    // Only the size matters: a 640x480 area moved from (0, 0) to (50, 20) keeps its segment.
    if (FShm->Size != area.size()) {
        releaseShm(d, FShm->Info, FShm->Image);
        const int screen = DefaultScreen(d);
        XImage* image =
            XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, nullptr,
                            &FShm->Info, unsigned(area.width()), unsigned(area.height()));
        if (!image) return {};
        FShm->Info.shmid =
            shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(image->height), IPC_CREAT | 0600);
        FShm->Info.shmaddr = image->data = static_cast<char*>(shmat(FShm->Info.shmid, nullptr, 0));
        FShm->Info.readOnly = False;
        XShmAttach(d, &FShm->Info);
        FShm->Image = image;
        FShm->Size = area.size();
    }
    if (!XShmGetImage(d, DefaultRootWindow(d), FShm->Image, area.x(), area.y(), AllPlanes)) return {};
    const XImage* image = FShm->Image;
    if (image->bits_per_pixel != 32) return {};
    // This QImage only borrows the segment, which the next Grab overwrites, so copy() gives the
    // caller pixels of its own.
    return QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height,
                  image->bytes_per_line, QImage::Format_RGB32)
        .copy();
}
