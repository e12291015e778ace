// The three status strips: one text panel and a tail of four small panels each.
#include "MainU.h"

#include "toolkit/Text.h"

#include <QFontMetrics>

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test comes first: the subtraction is unsigned and would wrap for a tail longer than
    // s.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The order in which a strip's panels are hidden; showing runs 4, 3, 2, 0, 1 as well.
constexpr size_t HideOrder[5] = {4, 3, 2, 0, 1};

} // namespace

void TMF::ShowInfo(uint8_t strip, const std::string& text) {
    // A text from anywhere but PictureShown stops strip B from following the pictures' captions
    // until ShowPicture turns that on again. An unchanged text counts too, so this stands before
    // the return.
    if (strip == StripB && !FNamingPicture) FStripBFollows = false;
    const auto& p = Strip(strip);
    // An unchanged text does not bring back a hidden strip or lay it out again, which is why
    // RelayStripC empties strip C first.
    if (p[0]->Caption() == text) return;

    std::string shown = text;
    // While pictures load, even an empty text keeps strip A on show; a text that already ends in
    // the suffix does not get it twice.
    if (strip == StripA && StillLoading()) {
        const std::string suffix = " - " + Settings.StillLoads;
        if (shown.empty())
            shown = Settings.StillLoads;
        else if (!endsWith(shown, suffix) && !endsWith(shown, toolkit::joinTexts(suffix, "")))
            shown = toolkit::joinTexts(shown, suffix);
    }
    p[0]->SetCaption(shown);

    if (shown.empty()) {
        for (size_t i : HideOrder)
            p[i]->Hide();
        return;
    }

    const int width = QFontMetrics(p[0]->Font()).horizontalAdvance(toolkit::toQString(shown));
    p[0]->SetWidth(width + 15);

    // Strip C grows leftwards, each panel placed from the one before, so the order matters. With
    // the menu at 800 and a text 100 wide, p[1] goes to 772 and p[0] to 772 - 115 - 5 = 652.
    if (strip == StripC) {
        p[1]->SetLeft(Menu->Visible() ? Menu->Left() - 28 : this->width() - 10);
        p[0]->SetLeft(p[1]->Left() - p[0]->Width() - 5);
        p[2]->SetLeft(p[0]->Left() - p[2]->Width() - 5);
        p[3]->SetLeft(p[2]->Left() - p[3]->Width() - 5);
        p[4]->SetLeft(p[3]->Left() - p[4]->Width() - 5);
    } else {
        p[2]->SetLeft(p[0]->Left() + p[0]->Width() + 7);
        p[3]->SetLeft(p[2]->Left() + p[2]->Width() + 7);
        p[4]->SetLeft(p[3]->Left() + p[3]->Width() + 7);
    }

    if (!p[0]->Visible())
        for (size_t i : HideOrder)
            p[i]->Show();
}

// The caption stays. During loading it carries the suffix, so even the same speed text shows the
// strip again.
void TMF::InfoAclick() {
    for (size_t i : HideOrder)
        InfoPanels[0][i]->Hide();
}

void TMF::InfoBclick() {
    for (size_t i : HideOrder)
        InfoPanels[1][i]->Hide();
}

// Hidden until a picture with another file name is shown or RelayStripC runs.
void TMF::InfoCclick() {
    for (size_t i : HideOrder)
        InfoPanels[2][i]->Hide();
}
