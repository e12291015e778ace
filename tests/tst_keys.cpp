// Which key a key press names, on the layouts of many countries: the X key code of a key and
// the symbol that the layout (compiled from the system's keyboard data) gives it.
#include "toolkit/Keys.h"

#include <QtTest>
#include <memory>
#include <xkbcommon/xkbcommon.h>

using namespace toolkit;

namespace {

// Checks which key code xkbKey gives for a key press, by asking xkbcommon what a real layout types
// and comparing the answer with a table of expected keys. Each table row carries a layout, a key
// code, the held modifiers and the expected key, where 0 means that the press names no key. The
// test turns the first three into a symbol through symbolOf, then hands both the key code and the
// symbol to xkbKey. The modifiers are bits, so that a row could hold Shift and NumLock together.
enum Held { None = 0, Shift = 1, NumLock = 2 };

// The symbol that `keycode` types on `layout` (with its variant after a colon) with `held`.
uint32_t symbolOf(const QString& layout, uint32_t keycode, int held) {
    // Made on the first call and shared by the later ones, while the keymap and state are built
    // anew for each row, so no modifier carries over from one row to the next.
    static const auto context = std::unique_ptr<xkb_context, void (*)(xkb_context*)>(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
    // "us:dvorak" gives the layout "us" and the variant "dvorak"; plain "us" gives an empty
    // variant. Both arrays must outlive the keymap's creation, because names only points into
    // them.
    const QByteArray name = layout.section(':', 0, 0).toUtf8(), variant = layout.section(':', 1).toUtf8();
    const xkb_rule_names names{"evdev", "pc105", name.constData(), variant.constData(), nullptr};
    const auto keymap = std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)>(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
    if (!keymap) return 0;
    const auto state =
        std::unique_ptr<xkb_state, void (*)(xkb_state*)>(xkb_state_new(keymap.get()), xkb_state_unref);
    // A modifier's index is a bit position in the mask: with Shift at index 0 the mask is 1, with
    // NumLock at index 4 it is 16.
    const xkb_mod_mask_t shift =
        held & Shift ? 1u << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT) : 0;
    const xkb_mod_mask_t numLock =
        held & NumLock ? 1u << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_NUM) : 0;
    // Shift goes in as a depressed modifier and NumLock as a locked one, as on a keyboard where
    // one is held down and the other toggled.
    xkb_state_update_mask(state.get(), shift, 0, numLock, 0, 0, 0);
    return xkb_state_key_get_one_sym(state.get(), keycode);
}

} // namespace

class TestKeys : public QObject {
    Q_OBJECT
private slots:
    // Key codes are the X server's (evdev + 8): 10..19 the digit row, 24.. 38.. 52.. the letter
    // rows, 63 keypad *, 79 80 81 keypad 7 8 9, 83 84 85 keypad 4 5 6, 87 88 89 keypad 1 2 3,
    // 82 keypad -, 86 keypad +, 91 keypad ., 104 keypad Enter.
    void keyOfEachLayout_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("keycode");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("key");
        // The values are streamed in the order of the columns above, which must stay the same in
        // both places.
        auto row = [](const char* layout, int keycode, int held, int key, const char* what) {
            QTest::addRow("%s %d: %s", layout, keycode, what) << QString(layout) << keycode << held << key;
        };
        row("us", 10, None, '1', "1");
        row("us", 10, Shift, '1', "! is 1");
        row("us", 58, None, 'M', "m");
        // The symbol must tell this key from the main 8, which types an asterisk with Shift on
        // this layout.
        row("us", 63, None, VK_MULTIPLY, "keypad * is not 8");
        row("us", 80, NumLock, VK_NUMPAD0 + 8, "keypad 8");
        // Without NumLock the keypad's digits are the keys they stand for.
        row("us", 80, None, VK_UP, "keypad 8 without NumLock is Up");
        row("us", 88, None, VK_DOWN, "keypad 2 without NumLock is Down");
        row("us", 83, None, VK_LEFT, "keypad 4 without NumLock is Left");
        row("us", 85, None, VK_RIGHT, "keypad 6 without NumLock is Right");
        row("us", 79, None, VK_HOME, "keypad 7 without NumLock is Home");
        row("us", 87, None, VK_END, "keypad 1 without NumLock is End");
        row("us", 81, None, VK_PRIOR, "keypad 9 without NumLock is Page Up");
        row("us", 89, None, VK_NEXT, "keypad 3 without NumLock is Page Down");
        row("us", 84, None, 0, "keypad 5 without NumLock is nothing");
        row("us", 91, None, 0, "keypad . without NumLock is Delete: nothing");
        row("us", 85, NumLock, VK_NUMPAD0 + 6, "keypad 6 with NumLock is no arrow");
        row("us", 86, None, VK_ADD, "keypad +");
        row("us", 86, NumLock, VK_ADD, "keypad + with NumLock");
        row("us", 82, None, VK_SUBTRACT, "keypad -");
        row("us", 82, NumLock, VK_SUBTRACT, "keypad - with NumLock");
        row("us", 63, NumLock, VK_MULTIPLY, "keypad * with NumLock");
        row("us", 104, None, VK_RETURN, "keypad Enter");
        row("us", 21, None, VK_OEM_PLUS, "main = is not keypad +");
        row("us", 22, None, VK_BACK, "Backspace");
        row("us", 9, None, VK_ESCAPE, "Esc");
        row("us", 65, None, VK_SPACE, "Space");
        row("us", 113, None, VK_LEFT, "Left");
        row("us", 116, None, VK_DOWN, "Down");
        // The symbol alone cannot decide here: the US layout types & with Shift on its 7 key, so
        // the digit must come from the key code.
        row("fr", 10, None, '1', "& is 1");
        row("fr", 11, None, '2', "e acute is 2");
        row("fr", 19, None, '0', "a grave is 0");
        row("fr", 10, Shift, '1', "Shift 1");
        row("fr", 24, None, 'A', "a");
        row("fr", 38, None, 'Q', "q");
        row("fr", 25, None, 'Z', "z");
        row("fr", 52, None, 'W', "w");
        row("fr", 47, None, 'M', "m");
        // Key code 58 is M on the US layout, but here it types a comma and M sits at 47, so a
        // Latin layout's position must not name the letter.
        row("fr", 58, None, 0, "comma is no M");
        row("de", 29, None, 'Z', "z");
        row("de", 52, None, 'Y', "y");
        row("de", 11, Shift, '2', "quote is 2");
        row("de", 19, Shift, '0', "= is 0");
        row("de", 20, None, 0, "sharp s is nothing");
        row("de", 47, None, 0, "o umlaut is nothing");
        // Cyrillic letters name the Latin letter at the same place on a US keyboard: 40 types ve
        // and sits where D does.
        row("ru", 40, None, 'D', "ve is D");
        row("ru", 31, None, 'I', "sha is I");
        row("ru", 58, None, 'M', "soft sign is M");
        row("ru", 58, Shift, 'M', "Shift soft sign is M");
        row("ru", 57, None, 'N', "te is N");
        row("ru", 24, None, 'Q', "short i is Q");
        row("ru", 39, None, 'S', "yery is S");
        row("ru", 29, None, 'Y', "en is Y");
        row("ru", 52, None, 'Z', "ya is Z");
        row("ru", 59, None, 0, "be at comma is nothing");
        row("ru", 11, Shift, '2', "quote is 2");
        row("gr", 58, None, 'M', "mu is M");
        row("gr", 40, None, 'D', "delta is D");
        row("us:dvorak", 24, None, 0, "quote at q is nothing");
        row("us:dvorak", 53, None, 'Q', "q");
        row("us:dvorak", 58, None, 'M', "m");
    }
    void keyOfEachLayout() {
        QFETCH(QString, layout);
        QFETCH(int, keycode);
        QFETCH(int, held);
        QFETCH(int, key);
        // A row that expects 0 still needs a real symbol, since symbolOf also returns 0 when the
        // keymap does not compile.
        const uint32_t sym = symbolOf(layout, uint32_t(keycode), held);
        QVERIFY2(sym != 0, "the layout is not in the system's keyboard data");
        QCOMPARE(xkbKey(uint32_t(keycode), sym), key);
    }
};

QTEST_GUILESS_MAIN(TestKeys)
#include "tst_keys.moc"
