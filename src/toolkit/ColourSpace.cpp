#include "toolkit/ColourSpace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#if defined(SORVEL_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define SORVEL_READS_X11_PROFILE 1
#endif
#endif

namespace toolkit {

namespace {

struct Screen {
    std::mutex Mutex;
    QColorSpace Space{QColorSpace::SRgb};
    bool Read = false;
    bool Watching = false;
};

Screen& screen() {
    static Screen* s = new Screen; // never destroyed: decodes may run while statics go
    return *s;
}

} // namespace

QColorSpace screenColourSpace() {
    Screen& s = screen();
    std::lock_guard lock(s.Mutex);
    if (!s.Read && qGuiApp && QThread::currentThread() == qGuiApp->thread()) {
        s.Read = true;
        s.Space = screenColourSpaceOf(x11MonitorProfile());
        if (!s.Watching) {
            s.Watching = true;
            QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, qGuiApp, [] {
                std::lock_guard again(screen().Mutex);
                screen().Read = false;
            });
        }
    }
    return s.Space;
}

QColorSpace screenColourSpaceOf(const QByteArray& monitorProfile) {
    if (monitorProfile.isEmpty()) return QColorSpace::SRgb;
    const QColorSpace space = QColorSpace::fromIccProfile(monitorProfile);
    return space.isValid() ? space : QColorSpace(QColorSpace::SRgb);
}

QByteArray x11MonitorProfile() {
#if defined(SORVEL_READS_X11_PROFILE)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return {};
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!root) return {};
    static const char name[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (!atom) return {};
    const xcb_atom_t property = atom->atom;
    std::free(atom);
    if (property == XCB_ATOM_NONE) return {};
    // Up to 64 MB, far beyond any monitor's profile; the property is 8-bit data.
    constexpr uint32_t MostWords = 16u << 20;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root->root, property, XCB_ATOM_ANY, 0, MostWords), nullptr);
    if (!reply) return {};
    QByteArray profile;
    if (reply->format == 8)
        profile = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
    std::free(reply);
    return profile;
#else
    return {};
#endif
}

QImage toColourSpace(QImage image, const QColorSpace& target, const QColorSpace& assumed) {
    const QColorSpace from = image.colorSpace().isValid() ? image.colorSpace() : assumed;
    if (image.isNull() || !from.isValid() || !target.isValid() || from == target) return image;
    if (!image.colorSpace().isValid()) image.setColorSpace(from);
    image.convertToColorSpace(target);
    return image;
}

namespace {

// The profile's chunks in their APP2 segments, joined in the order of their numbers. Every decode of
// a file takes this one reading, never the image reader's own: Qt's joins the chunks in the order of
// the file whatever their numbers, so a banded decode and a whole one would disagree. Chunks that do
// not make one profile (numbers from 1 to their count, each once, the same count in each) make none.
QByteArray iccProfileOf(const QByteArray& b) {
    if (!b.startsWith("\xFF\xD8")) return {};
    static const char tag[] = "ICC_PROFILE"; // with its terminating zero: 12 bytes
    std::map<int, QByteArray> chunks;
    int count = -1;
    qsizetype pos = 2;
    while (pos + 4 <= b.size()) {
        if (uchar(b[pos]) != 0xFF) break;
        const uchar marker = uchar(b[pos + 1]);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break; // the scan: no more header segments
        const qsizetype length = uchar(b[pos + 2]) << 8 | uchar(b[pos + 3]);
        if (length < 2 || pos + 2 + length > b.size()) break;
        if (marker == 0xE2 && length >= 16 && std::memcmp(b.constData() + pos + 4, tag, sizeof tag) == 0) {
            const int number = uchar(b[pos + 16]), total = uchar(b[pos + 17]);
            if (number == 0 || number > total || (count >= 0 && total != count)) return {};
            count = total;
            if (!chunks.emplace(number, b.mid(pos + 18, length - 16)).second) return {}; // twice
        }
        pos += 2 + length;
    }
    if (chunks.empty() || int(chunks.size()) != count) return {};
    QByteArray profile;
    for (const auto& [number, chunk] : chunks)
        profile += chunk;
    return profile;
}

// The colour spaces made so far, one per distinct profile: a folder of photos from one camera or
// one editor carries the same profile thousands of times.
struct KnownProfiles {
    std::mutex Mutex;
    std::vector<std::pair<QByteArray, QColorSpace>> Spaces;
};

constexpr size_t MostKnownProfiles = 16;

} // namespace

QColorSpace jpegColourSpace(const QByteArray& jpeg) {
    const QByteArray profile = iccProfileOf(jpeg);
    if (profile.isEmpty()) return {};
    static KnownProfiles* known = new KnownProfiles;
    std::lock_guard lock(known->Mutex);
    for (const auto& [bytes, space] : known->Spaces)
        if (bytes == profile) return space;
    const QColorSpace space = QColorSpace::fromIccProfile(profile);
    if (known->Spaces.size() < MostKnownProfiles) known->Spaces.emplace_back(profile, space);
    return space;
}

} // namespace toolkit
