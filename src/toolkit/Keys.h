#pragma once
// Keys by their virtual-key meaning, as the viewer's key tables name them: the main keyboard's
// digits and letters, the numeric keypad's digits and operators apart from the main keyboard's.
#include <QKeyEvent>
#include <cstdint>

namespace toolkit {

enum VirtualKey : int {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_NUMPAD0 = 96,
    VK_MULTIPLY = 106,
    VK_ADD = 107,
    VK_SUBTRACT = 109,
    VK_DECIMAL = 110,
    VK_DIVIDE = 111,
    VK_OEM_PLUS = 187,
    VK_OEM_MINUS = 189,
};

// 0 for keys the viewer has no code for. Digits 48..57 and letters 65..90 are the main keyboard's.
// A key names a key, not the character it types: on X and Wayland it comes from the key's place
// and the symbol that the current layout gives it (xkbKey); on Windows the virtual key is the key.
int virtualKey(const QKeyEvent& e);

// The key for an X (xkb) key code and the symbol it typed:
// - a keypad digit or decimal point with NumLock on is that keypad key; with NumLock off it is the
//   key it stands for (keypad 8 is Up, 7 Home, 1 End, 9 Page Up, 3 Page Down);
// - the keypad's * + - / and Enter are its own, whatever NumLock says;
// - a Latin letter or a digit is that letter's or digit's key (QWERTZ, AZERTY, Dvorak);
// - a key of the digit row typing anything else (AZERTY, Shift on any layout) is its digit;
// - a letter key typing a letter of another script or a symbol outside ASCII (Cyrillic,
//   Greek) is the US letter at its place;
// - any other key is the key its symbol names; 0 when it is none of the viewer's.
int xkbKey(uint32_t keycode, uint32_t keysym);

} // namespace toolkit
