#pragma once
#include <QImage>
#include <QRect>

// Reads the screen from this process through the X server's shared-memory images: a window's area
// in a fraction of a millisecond, so that a test can poll it every few milliseconds and see a frame
// that stays for 20 ms. Its own connection to the display.
class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;
    // `area` in screen coordinates; null when it cannot be read.
    QImage Grab(const QRect& area);

private:
    struct Shm;
    void* FDisplay = nullptr;
    Shm* FShm = nullptr;
};
