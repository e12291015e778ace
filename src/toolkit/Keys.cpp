#include "toolkit/Keys.h"

#include <QGuiApplication>
#include <string>

namespace toolkit {

namespace {

// The keypad's keys by the symbol they type with NumLock on or off, in the order of their codes
// from VK_NUMPAD0 (0 to 9, then * + separator - . /).
int keypadKey(uint32_t sym) {
    static const uint32_t numLockOff[10] = {0xff9e, 0xff9c, 0xff99, 0xff9b, 0xff96,
                                            0xff9d, 0xff98, 0xff95, 0xff97, 0xff9a};
    if (sym >= 0xffb0 && sym <= 0xffb9) return VK_NUMPAD0 + int(sym - 0xffb0);
    for (int d = 0; d < 10; ++d)
        if (sym == numLockOff[d]) return VK_NUMPAD0 + d;
    if (sym >= 0xffaa && sym <= 0xffaf) return VK_MULTIPLY + int(sym - 0xffaa);
    if (sym == 0xff9f) return VK_DECIMAL; // KP_Delete
    if (sym == 0xff8d) return VK_RETURN;  // KP_Enter
    return -1;
}

// The US key at an xkb key code of the digit row and of the three letter rows.
int usDigitAt(uint32_t keycode) {
    if (keycode >= 10 && keycode <= 18) return '1' + int(keycode - 10);
    return keycode == 19 ? '0' : 0;
}
int usLetterAt(uint32_t keycode) {
    static const char* const rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const uint32_t firsts[3] = {24, 38, 52};
    for (int r = 0; r < 3; ++r) {
        const uint32_t n = uint32_t(std::char_traits<char>::length(rows[r]));
        if (keycode >= firsts[r] && keycode < firsts[r] + n) return rows[r][keycode - firsts[r]];
    }
    return 0;
}

int keyOfSymbol(uint32_t sym) {
    switch (sym) {
    case 0xff08:
        return VK_BACK;
    case 0xff09:
    case 0xfe20:
        return VK_TAB; // Tab, and Shift+Tab's ISO_Left_Tab
    case 0xff0d:
        return VK_RETURN;
    case 0xff1b:
        return VK_ESCAPE;
    case 0x0020:
        return VK_SPACE;
    case 0xff55:
        return VK_PRIOR;
    case 0xff56:
        return VK_NEXT;
    case 0xff57:
        return VK_END;
    case 0xff50:
        return VK_HOME;
    case 0xff51:
        return VK_LEFT;
    case 0xff52:
        return VK_UP;
    case 0xff53:
        return VK_RIGHT;
    case 0xff54:
        return VK_DOWN;
    case '+':
    case '=':
        return VK_OEM_PLUS;
    case '-':
    case '_':
        return VK_OEM_MINUS;
    default:
        return 0;
    }
}

// Without native key data (offscreen, tests): by Qt's key, as a US keyboard gives it.
int keyOfQtKey(const QKeyEvent& e) {
    const int k = e.key();
    if (e.modifiers() & Qt::KeypadModifier) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return VK_NUMPAD0 + (k - Qt::Key_0);
        static const int numLockOff[10] = {Qt::Key_Insert, Qt::Key_End,   Qt::Key_Down,  Qt::Key_PageDown,
                                           Qt::Key_Left,   Qt::Key_Clear, Qt::Key_Right, Qt::Key_Home,
                                           Qt::Key_Up,     Qt::Key_PageUp};
        for (int d = 0; d < 10; ++d)
            if (k == numLockOff[d]) return VK_NUMPAD0 + d;
        switch (k) {
        case Qt::Key_Asterisk:
            return VK_MULTIPLY;
        case Qt::Key_Plus:
            return VK_ADD;
        case Qt::Key_Minus:
            return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma:
        case Qt::Key_Delete:
            return VK_DECIMAL;
        case Qt::Key_Slash:
            return VK_DIVIDE;
        case Qt::Key_Enter:
            return VK_RETURN;
        default:
            return 0;
        }
    }
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    // Shifted digits on a US keyboard still name the digit key.
    static const int shiftedDigits[10] = {
        Qt::Key_ParenRight, Qt::Key_Exclam,      Qt::Key_At,        Qt::Key_NumberSign, Qt::Key_Dollar,
        Qt::Key_Percent,    Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,   Qt::Key_ParenLeft};
    for (int d = 0; d < 10; ++d)
        if (k == shiftedDigits[d]) return '0' + d;
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return VK_OEM_PLUS;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return VK_OEM_MINUS;
    default:
        return 0;
    }
}

} // namespace

int xkbKey(uint32_t keycode, uint32_t sym) {
    if (const int pad = keypadKey(sym); pad >= 0) return pad;
    if (sym >= 'a' && sym <= 'z') return int(sym - 'a' + 'A');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) return int(sym);
    if (const int digit = usDigitAt(keycode)) return digit;
    // A letter of another script, or an accented one; not punctuation, which names its own key
    // (Dvorak's quote and comma lie where a US keyboard has Q and W).
    const bool outsideAscii = sym >= 0x80 && !(sym >= 0xff00 && sym <= 0xffff);
    if (const int letter = usLetterAt(keycode); letter && outsideAscii) return letter;
    return keyOfSymbol(sym);
}

int windowsKey(uint32_t vk, uint32_t scanCode) {
    if (scanCode & 0x100) return int(vk); // the extended keys: the real arrows, pages, Delete
    // The keypad's scan codes from 0 to 9, and the virtual keys they give with NumLock off.
    static const uint32_t padScans[10] = {0x52, 0x4f, 0x50, 0x51, 0x4b, 0x4c, 0x4d, 0x47, 0x48, 0x49};
    static const uint32_t numLockOff[10] = {45, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                            12, VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
    for (int d = 0; d < 10; ++d)
        if ((scanCode & 0xff) == padScans[d] && vk == numLockOff[d]) return VK_NUMPAD0 + d;
    if ((scanCode & 0xff) == 0x53 && vk == 46) return VK_DECIMAL; // keypad Delete
    return int(vk);
}

int virtualKey(const QKeyEvent& e) {
#ifdef Q_OS_WIN
    if (e.nativeVirtualKey() != 0) return windowsKey(e.nativeVirtualKey(), e.nativeScanCode());
#else
    const QString platform = QGuiApplication::platformName();
    if (e.nativeScanCode() != 0 && (platform == QLatin1String("xcb") || platform.startsWith("wayland")))
        return xkbKey(e.nativeScanCode(), e.nativeVirtualKey());
#endif
    return keyOfQtKey(e);
}

} // namespace toolkit
