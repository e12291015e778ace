#pragma once
// What every key, mouse button and wheel turn does, declared once in one table per mode (normal and
// zoomed): the input, the command it runs, the command's argument and a line of help. Key handling
// (MainUKeys.cpp) looks its commands up here, the usage text lists the help lines, and a test holds
// the README's key and mouse tables to them.
//
// To add a key or a button: add one row to the mode's table in Bindings.cpp (a new command also
// needs its case in TMF::RunCommand); then put the row that HelpRows() makes of it into the
// README's table (the test prints it).
//
// Pure data and look-ups: no window here.
#include <QtCore/qnamespace.h>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class TMode : uint8_t { Normal, Zoomed };

enum class TCommand : uint8_t {
    Close,      // close the window
    SideMenu,   // open or close the side menu (leaves zoom mode while zoomed)
    Next,       // next picture
    Previous,   // previous picture
    First,      // first picture of the show's order
    Last,       // last picture, then the end of browsing
    Speed,      // Argument: 1..10 seconds per picture; 0 pauses or resumes
    FileNames,  // the file-name strip on or off
    FullScreen, // on or off
    Minimise,
    HideStrips, // Argument: 2 hides strips A and B, 3 also C
    Zoom,       // enter or leave zoom mode
    ZoomIn,
    ZoomOut,
    PanX,       // Argument: steps of MoveDelta; positive brings the left part into view
    PanY,       // Argument: steps of MoveDelta; positive brings the upper part into view
    PanXByTurn, // by the wheel's own turn, whatever MoveDelta is
    DragPan,    // the picture follows the pointer in steps of MoveDelta
    NextSong,   // only with music
    Music,      // stop or play; only with music
};

enum class TTurn : uint8_t { Away, Towards, Sideways }; // away from the user is up

// One thing the user does.
struct TInput {
    enum TKind : uint8_t { Key, Click, Drag, Wheel };
    TKind Kind = Key;
    int Code = 0;                               // the virtual key (toolkit/Keys.h), button or TTurn
    Qt::MouseButton Holding = Qt::NoButton;     // a click's other button, held meanwhile: a chord
    Qt::KeyboardModifier With = Qt::NoModifier; // a wheel turn's modifier
    bool operator==(const TInput&) const = default;
};

constexpr TInput KeyPress(int virtualKey) {
    return {TInput::Key, virtualKey};
}
// A button released over the picture, alone or while `holding` is held down.
constexpr TInput ButtonClick(Qt::MouseButton button, Qt::MouseButton holding = Qt::NoButton) {
    return {TInput::Click, int(button), holding};
}
constexpr TInput ButtonDrag(Qt::MouseButton button) {
    return {TInput::Drag, int(button)};
}
// A turn with `with` held; a row with no modifier takes a turn with any.
constexpr TInput WheelTurn(TTurn turn, Qt::KeyboardModifier with = Qt::NoModifier) {
    return {TInput::Wheel, int(turn), Qt::NoButton, with};
}

struct TBinding {
    TInput Input;
    TCommand Command;
    int Argument;
    const char* Help; // UTF-8; a cell of the README's table and of the usage text
};

// Every row of a mode; the first row that fits an input is the one it runs.
std::span<const TBinding> Bindings(TMode mode);

// The row that an input runs, or null for none:
// - a key by its virtual key alone (Shift, Ctrl and Alt make no difference);
// - a released button by the first button still held (left, right, middle), its chord; in zoom mode
//   by itself alone, whatever else is held;
// - a pointer move by the buttons held;
// - a wheel turn by its direction and the first row whose modifier is held.
const TBinding* KeyBinding(TMode mode, int virtualKey);
const TBinding* ClickBinding(TMode mode, Qt::MouseButton released, Qt::MouseButtons held);
const TBinding* DragBinding(TMode mode, Qt::MouseButtons held);
const TBinding* WheelBinding(TMode mode, TTurn turn, Qt::KeyboardModifiers held);
// The same for an input of a table, done as its row names it.
const TBinding* FindBinding(TMode mode, const TInput& input);

// "Esc", "Backspace", an arrow, "keypad +", "hold left, click right", "Ctrl + wheel away"; empty
// for a key without a name. UTF-8.
std::string InputName(const TInput& input);

// One line of the help: the inputs and what they do in each mode (an em dash where they do
// nothing). Keys that do the same in both modes share a line, as "Y, Z", and a run of three or
// more keys in a row is written as its ends ("1 ... 9, 0"); each mouse input has its own line.
// Keys first, in the order of the tables.
struct THelpRow {
    bool Mouse;
    std::string Inputs, Normal, Zoomed;
};
std::vector<THelpRow> HelpRows();
