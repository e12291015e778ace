#pragma once
// The X server root window's properties, where colour daemons put the monitor's profile
// (_ICC_PROFILE): set by the tests through their own connection to the server of $DISPLAY.
#include <QByteArray>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace x11root {

// Sets the root window's property to `bytes` (8-bit data), or deletes it when `bytes` is null,
// on the X server of $DISPLAY; false when there is none.
inline bool setProperty(const char* name, const QByteArray& bytes) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const bool ok = atom != nullptr;
    if (ok && bytes.isNull())
        xcb_delete_property(c, root, atom->atom);
    else if (ok)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                            uint32_t(bytes.size()), bytes.constData());
    std::free(atom);
    // A round trip: the change is made before the server answers it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return ok;
}

} // namespace x11root
