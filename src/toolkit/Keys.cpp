#include "toolkit/Keys.h"

#include <QGuiApplication>
#include <string>

namespace toolkit {

namespace {

// The keypad's keys that are its own, by the symbol they type: the digits and the decimal point
// with NumLock on (codes from VK_NUMPAD0: 0 to 9, then * + separator - . /), and the operators and
// Enter whatever NumLock says. -1 for any other symbol.
int keypadKey(uint32_t sym) {
    if (sym >= 0xffb0 && sym <= 0xffb9) return VK_NUMPAD0 + int(sym - 0xffb0);
    if (sym >= 0xffaa && sym <= 0xffaf) return VK_MULTIPLY + int(sym - 0xffaa);
    if (sym == 0xff8d) return VK_RETURN; // KP_Enter
    return -1;
}

// With NumLock off the keypad's digits type KP_Home, KP_Left ... KP_Delete: they are the keys they
// stand for (Home, the arrows, Page Up and Down, End, Begin, Insert, Delete), as on Windows.
uint32_t mainKeyOfKeypad(uint32_t sym) {
    if (sym >= 0xff95 && sym <= 0xff9c) return sym - 0xff95 + 0xff50; // Home, arrows, pages, End
    if (sym == 0xff9d) return 0xff58;                                 // Begin
    if (sym == 0xff9e) return 0xff63;                                 // Insert
    if (sym == 0xff9f) return 0xffff;                                 // Delete
    return sym;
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
    // The keypad's own keys; with NumLock off its digits are the arrows, pages, Home and End below.
    if (e.modifiers() & Qt::KeypadModifier) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return VK_NUMPAD0 + (k - Qt::Key_0);
        switch (k) {
        case Qt::Key_Asterisk:
            return VK_MULTIPLY;
        case Qt::Key_Plus:
            return VK_ADD;
        case Qt::Key_Minus:
            return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return VK_DECIMAL;
        case Qt::Key_Slash:
            return VK_DIVIDE;
        case Qt::Key_Enter:
            return VK_RETURN;
        default:
            break;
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
    sym = mainKeyOfKeypad(sym);
    if (sym >= 'a' && sym <= 'z') return int(sym - 'a' + 'A');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) return int(sym);
    if (const int digit = usDigitAt(keycode)) return digit;
    // A letter of another script, or an accented one; not punctuation, which names its own key
    // (Dvorak's quote and comma lie where a US keyboard has Q and W).
    const bool outsideAscii = sym >= 0x80 && !(sym >= 0xff00 && sym <= 0xffff);
    if (const int letter = usLetterAt(keycode); letter && outsideAscii) return letter;
    return keyOfSymbol(sym);
}

int virtualKey(const QKeyEvent& e) {
#ifdef Q_OS_WIN
    // Windows names keys as the tables do, the keypad with NumLock off by the key it stands for.
    if (e.nativeVirtualKey() != 0) return int(e.nativeVirtualKey());
#else
    const QString platform = QGuiApplication::platformName();
    if (e.nativeScanCode() != 0 && (platform == QLatin1String("xcb") || platform.startsWith("wayland")))
        return xkbKey(e.nativeScanCode(), e.nativeVirtualKey());
#endif
    return keyOfQtKey(e);
}

} // namespace toolkit
