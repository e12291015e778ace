// The tables of keys, buttons and wheel turns, one per mode, and the look-ups and help made of them.
#include "Bindings.h"

#include "toolkit/Keys.h"

#include <algorithm>
#include <array>

using namespace toolkit;

namespace {

using C = TCommand;
constexpr Qt::MouseButton Left = Qt::LeftButton, Right = Qt::RightButton, Middle = Qt::MiddleButton;
constexpr Qt::KeyboardModifier Ctrl = Qt::ControlModifier, Shift = Qt::ShiftModifier;

// Characters beyond ASCII are spelled as their UTF-8 bytes: a compiler that takes the source file
// to be in another encoding (MSVC by default) reads them alike.
#define ELLIPSIS "\xE2\x80\xA6"
// A macro, so that it joins the literals on either side of it. The break between the literals
// matters as well: written in one piece, "\x97" followed by "2)" would be read as a single longer
// hex escape that swallows the 2.
#define TIMES "\xC3\x97"

// The ten digit keys share this text, and HelpRows puts keys with equal texts into one row; a
// digit with wording of its own would get a separate row.
constexpr const char* Speeds = "speed 1 " ELLIPSIS " 9 seconds, 0 = 10 seconds";
constexpr const char* ShowMore = "pan (show more on that side)";
constexpr const char* ZoomMode = "zoom mode (" TIMES "2)";
constexpr const char* ZoomIn = "zoom in (up to " TIMES "128)";
constexpr const char* ZoomOut = "zoom out (leaves zoom mode at " TIMES "2)";

// Look-ups take the first row that fits, so a narrow row must stand above a wider one. The order
// is also that of the help. The number after the command is its argument: the key 0 carries 10,
// because Speed with 0 already means pause or resume.
constexpr std::array NormalTable{
    TBinding{KeyPress(VK_ESCAPE), C::Close, 0, "close Sorvel"},
    TBinding{KeyPress(VK_BACK), C::SideMenu, 0, "open or close the side menu"},
    TBinding{KeyPress(VK_RETURN), C::Next, 0, "next picture"},
    TBinding{KeyPress(VK_RIGHT), C::Next, 0, "next picture"},
    TBinding{KeyPress(VK_DOWN), C::Next, 0, "next picture"},
    TBinding{KeyPress(VK_LEFT), C::Previous, 0, "previous picture"},
    TBinding{KeyPress(VK_UP), C::Previous, 0, "previous picture"},
    TBinding{KeyPress(VK_SPACE), C::Speed, 0, "pause or resume"},
    TBinding{KeyPress('1'), C::Speed, 1, Speeds},
    TBinding{KeyPress('2'), C::Speed, 2, Speeds},
    TBinding{KeyPress('3'), C::Speed, 3, Speeds},
    TBinding{KeyPress('4'), C::Speed, 4, Speeds},
    TBinding{KeyPress('5'), C::Speed, 5, Speeds},
    TBinding{KeyPress('6'), C::Speed, 6, Speeds},
    TBinding{KeyPress('7'), C::Speed, 7, Speeds},
    TBinding{KeyPress('8'), C::Speed, 8, Speeds},
    TBinding{KeyPress('9'), C::Speed, 9, Speeds},
    TBinding{KeyPress('0'), C::Speed, 10, Speeds},
    TBinding{KeyPress('Y'), C::Zoom, 0, ZoomMode},
    TBinding{KeyPress('Z'), C::Zoom, 0, ZoomMode},
    TBinding{KeyPress(VK_ADD), C::Zoom, 0, ZoomMode},
    TBinding{KeyPress('I'), C::FileNames, 0, "file-name strip on or off"},
    TBinding{KeyPress('Q'), C::HideStrips, 2, "hide strips A and B"},
    TBinding{KeyPress('M'), C::FullScreen, 0, "full screen on or off"},
    TBinding{KeyPress('N'), C::Minimise, 0, "minimise"},
    TBinding{KeyPress('D'), C::NextSong, 0, "next song"},
    TBinding{KeyPress('S'), C::Music, 0, "stop or play the music"},

    TBinding{ButtonClick(Left), C::Speed, 0, "pause or resume"},
    TBinding{ButtonClick(Right), C::SideMenu, 0, "open or close the side menu"},
    TBinding{ButtonClick(Middle), C::Zoom, 0, ZoomMode},
    TBinding{ButtonClick(Right, Left), C::Next, 0, "next picture"},
    TBinding{ButtonClick(Left, Right), C::Previous, 0, "previous picture"},
    TBinding{ButtonClick(Left, Middle), C::First, 0, "first picture"},
    TBinding{ButtonClick(Right, Middle), C::Last, 0, "last picture"},

    // A turn with a modifier before the plain turn, whose row takes a turn with any.
    TBinding{WheelTurn(TTurn::Away, Ctrl), C::Zoom, 0, ZoomMode},
    TBinding{WheelTurn(TTurn::Away), C::Previous, 0, "previous picture"},
    TBinding{WheelTurn(TTurn::Towards), C::Next, 0, "next picture"},
};

// An input without a row here does nothing in zoom mode, whatever it does in the normal table. For
// PanX and PanY, 1 shows more on the left or above and -1 more on the right or below. The
// PanXByTurn rows carry 0 in both directions, so the argument does not tell which way to pan.
constexpr std::array ZoomedTable{
    TBinding{KeyPress(VK_ESCAPE), C::Zoom, 0, "leave zoom mode"},
    TBinding{KeyPress(VK_BACK), C::Zoom, 0, "leave zoom mode"},
    TBinding{KeyPress(VK_RIGHT), C::PanX, -1, ShowMore},
    TBinding{KeyPress(VK_DOWN), C::PanY, -1, ShowMore},
    TBinding{KeyPress(VK_LEFT), C::PanX, 1, ShowMore},
    TBinding{KeyPress(VK_UP), C::PanY, 1, ShowMore},
    TBinding{KeyPress('Y'), C::Zoom, 0, "leave zoom mode"},
    TBinding{KeyPress('Z'), C::Zoom, 0, "leave zoom mode"},
    TBinding{KeyPress(VK_ADD), C::ZoomIn, 0, ZoomIn},
    TBinding{KeyPress(VK_SUBTRACT), C::ZoomOut, 0, ZoomOut},
    TBinding{KeyPress(VK_TAB), C::HideStrips, 3, "hide strips A, B and C"},
    TBinding{KeyPress('M'), C::FullScreen, 0, "full screen on or off"},
    TBinding{KeyPress('N'), C::Minimise, 0, "minimise"},
    TBinding{KeyPress('D'), C::NextSong, 0, "next song"},
    TBinding{KeyPress('S'), C::Music, 0, "stop or play the music"},

    TBinding{ButtonClick(Right), C::Zoom, 0, "leave zoom mode"},
    TBinding{ButtonClick(Middle), C::Zoom, 0, "leave zoom mode"},
    TBinding{ButtonDrag(Left), C::DragPan, 0, "pan in steps of MoveDelta pixels, one per 50 pixels dragged"},

    // Shift before Ctrl: with both held the wheel pans.
    TBinding{WheelTurn(TTurn::Away, Shift), C::PanXByTurn, 0,
             "pan 120 pixels a notch (show more on the left)"},
    TBinding{WheelTurn(TTurn::Towards, Shift), C::PanXByTurn, 0,
             "pan 120 pixels a notch (show more on the right)"},
    TBinding{WheelTurn(TTurn::Away, Ctrl), C::ZoomIn, 0, ZoomIn},
    TBinding{WheelTurn(TTurn::Towards, Ctrl), C::ZoomOut, 0, ZoomOut},
    TBinding{WheelTurn(TTurn::Away), C::PanY, 1, "pan (show more above)"},
    TBinding{WheelTurn(TTurn::Towards), C::PanY, -1, "pan (show more below)"},
    TBinding{WheelTurn(TTurn::Sideways), C::PanXByTurn, 0, "pan 120 pixels a notch (show more on that side)"},
};

// The pointer returned leads into one of the constant tables, not to a copy, so it stays valid as
// long as the program runs. It is null when no row fits.
template <class Fits> const TBinding* first(TMode mode, Fits fits) {
    for (const TBinding& b : Bindings(mode))
        if (fits(b.Input)) return &b;
    return nullptr;
}

// The button whose chord a release makes: the first one still held.
Qt::MouseButton chordButton(Qt::MouseButtons held) {
    // This order, not the order in which the buttons were pressed, decides between several held
    // ones: with Right and Middle down the answer is Right.
    for (const Qt::MouseButton b : {Left, Right, Middle})
        if (held & b) return b;
    return Qt::NoButton;
}

// A key added to a table needs a name here too unless it is a digit or a letter; otherwise its
// place in the help stays blank.
std::string keyName(int key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, char(key));
    switch (key) {
    case VK_BACK:
        return "Backspace";
    case VK_TAB:
        return "Tab";
    case VK_RETURN:
        return "Enter";
    case VK_ESCAPE:
        return "Esc";
    case VK_SPACE:
        return "Space";
    case VK_LEFT: // arrows
        return "\xE2\x86\x90";
    case VK_UP:
        return "\xE2\x86\x91";
    case VK_RIGHT:
        return "\xE2\x86\x92";
    case VK_DOWN:
        return "\xE2\x86\x93";
    case VK_ADD:
        return "keypad +";
    case VK_SUBTRACT:
        return "keypad \xE2\x88\x92"; // a minus sign
    default:
        return {};
    }
}

const char* buttonName(int button) {
    return button == Left ? "left" : button == Right ? "right" : button == Middle ? "middle" : "";
}

// Keys by name, a run of three or more codes in a row as its ends: "1 ... 9, 0" (an ellipsis).
std::string keyList(const std::vector<int>& keys) {
    std::string list;
    // The codes are taken in the order given, not sorted. For 1 to 9 followed by 0 the first pass
    // finds a run of nine codes and writes its ends; the second starts at 0, which does not follow
    // on 9, and writes it alone. A run of two, such as Y and Z, is cut back to its first key, so
    // the next pass writes the other: "Y, Z".
    for (size_t i = 0, end; i < keys.size(); i = end) {
        for (end = i + 1; end < keys.size() && keys[end] == keys[end - 1] + 1;)
            ++end;
        if (!list.empty()) list += ", ";
        if (end - i >= 3)
            list += keyName(keys[i]) + " " ELLIPSIS " " + keyName(keys[end - 1]);
        else
            end = i + 1, list += keyName(keys[i]);
    }
    return list;
}

// Asks what the input would really do in the mode, not whether the table has that very row. Shift
// with the wheel away has a row only in the zoomed table, yet its normal help is "previous
// picture", since the plain turn's row accepts it there.
std::string helpOf(TMode mode, const TInput& input) {
    const TBinding* b = FindBinding(mode, input);
    return b ? b->Help : "\xE2\x80\x94"; // an em dash
}

} // namespace

std::span<const TBinding> Bindings(TMode mode) {
    if (mode == TMode::Normal) return NormalTable;
    return ZoomedTable;
}

const TBinding* KeyBinding(TMode mode, int virtualKey) {
    return first(mode, [&](const TInput& i) { return i.Kind == TInput::Key && i.Code == virtualKey; });
}

// In normal mode the held button must match exactly: with Right still down, a release of Left
// never falls back to the row of a plain left click. Zoom mode ignores held buttons, so a right
// click leaves it whatever else is down. The released button must not be among those held, or it
// could be taken for its own chord.
const TBinding* ClickBinding(TMode mode, Qt::MouseButton released, Qt::MouseButtons held) {
    const Qt::MouseButton chord = mode == TMode::Normal ? chordButton(held) : Qt::NoButton;
    return first(mode, [&](const TInput& i) {
        return i.Kind == TInput::Click && i.Code == int(released) && i.Holding == chord;
    });
}

// Other buttons may be down as well, as long as the row's button is among them. The normal table
// has no drag rows, so there the answer is null.
const TBinding* DragBinding(TMode mode, Qt::MouseButtons held) {
    return first(mode, [&](const TInput& i) {
        return i.Kind == TInput::Drag && held.testFlag(Qt::MouseButton(i.Code));
    });
}

const TBinding* WheelBinding(TMode mode, TTurn turn, Qt::KeyboardModifiers held) {
    return first(mode, [&](const TInput& i) {
        // NoModifier needs its own test: testFlag with a zero flag is true only when nothing is
        // held, so without it a plain row would refuse a turn made with Shift or Ctrl.
        return i.Kind == TInput::Wheel && i.Code == int(turn) &&
               (i.With == Qt::NoModifier || held.testFlag(i.With));
    });
}

// Treats the description of an input as if the event had just happened, so the row found can be a
// wider one than the input describes.
const TBinding* FindBinding(TMode mode, const TInput& input) {
    switch (input.Kind) {
    case TInput::Key:
        return KeyBinding(mode, input.Code);
    case TInput::Click:
        return ClickBinding(mode, Qt::MouseButton(input.Code), input.Holding);
    case TInput::Drag:
        return DragBinding(mode, Qt::MouseButton(input.Code));
    case TInput::Wheel:
        return WheelBinding(mode, TTurn(input.Code), input.With);
    }
    // Reached only by a kind outside the cases above; with no default label, a compiler can warn
    // when a new kind is left out of the switch.
    return nullptr;
}

std::string InputName(const TInput& input) {
    switch (input.Kind) {
    case TInput::Key:
        return keyName(input.Code);
    case TInput::Click:
        if (input.Holding == Qt::NoButton) return std::string(buttonName(input.Code)) + " click";
        return std::string("hold ") + buttonName(input.Holding) + ", click " + buttonName(input.Code);
    case TInput::Drag:
        return std::string("drag with the ") + buttonName(input.Code) + " button";
    case TInput::Wheel: {
        const std::string with = input.With == Ctrl ? "Ctrl + " : input.With == Shift ? "Shift + " : "";
        const TTurn turn = TTurn(input.Code);
        if (turn == TTurn::Sideways) return with + "tilt wheel, sideways swipe";
        return with + (turn == TTurn::Away ? "wheel away" : "wheel towards you");
    }
    }
    return {};
}

std::vector<THelpRow> HelpRows() {
    std::vector<TInput> inputs;
    // Each distinct input is listed once, at its first appearance: those of the normal table
    // first, then those found only in the zoomed one. The same turn with another modifier counts
    // as a different input.
    for (const TMode mode : {TMode::Normal, TMode::Zoomed})
        for (const TBinding& b : Bindings(mode))
            if (std::find(inputs.begin(), inputs.end(), b.Input) == inputs.end()) inputs.push_back(b.Input);
    std::vector<THelpRow> rows;
    // Runs parallel to rows, index by index, which is why mouse rows get an entry too although it
    // is never read.
    std::vector<std::vector<int>> keys; // of each row of keys
    for (const TInput& input : inputs) {
        const bool mouse = input.Kind != TInput::Key;
        const std::string normal = helpOf(TMode::Normal, input), zoomed = helpOf(TMode::Zoomed, input);
        // Keys share a row only if their help agrees in both modes, and they need not be
        // neighbours in the table. Right and Down do, as next picture and pan; Enter also means
        // next picture but has nothing in zoom mode, so it gets a row of its own. Mouse inputs are
        // never merged.
        auto same = std::find_if(rows.begin(), rows.end(), [&](const THelpRow& r) {
            return !r.Mouse && !mouse && r.Normal == normal && r.Zoomed == zoomed;
        });
        if (same != rows.end()) {
            keys[size_t(same - rows.begin())].push_back(input.Code);
            continue;
        }
        rows.push_back({mouse, mouse ? InputName(input) : std::string(), normal, zoomed});
        keys.push_back({input.Code});
    }
    // Must come before the partition below, which moves the rows but not their lists of keys.
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].Mouse) rows[i].Inputs = keyList(keys[i]);
    // Keys before the mouse, each in the order of the tables.
    std::stable_partition(rows.begin(), rows.end(), [](const THelpRow& r) { return !r.Mouse; });
    return rows;
}
