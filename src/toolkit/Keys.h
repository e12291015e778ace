#pragma once
// Keys by their virtual-key meaning, as the viewer's key tables name them: the main keyboard's
// digits and letters, the numeric keypad's + and - apart from the main keyboard's.
#include <QKeyEvent>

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
    VK_ADD = 107,
    VK_SUBTRACT = 109,
    VK_OEM_PLUS = 187,
    VK_OEM_MINUS = 189,
};

// 0 for keys the viewer has no code for. Digits 48..57 and letters 65..90 are the main keyboard's.
int virtualKey(const QKeyEvent& e);

} // namespace toolkit
