// Browsing: the speed state, stepping forward and back, and showing the selected thumbnail.
#include "MainU.h"

#include "ThumbnailList.h"
#include "toolkit/Application.h"

namespace {

// The user's texts take the number in place of their first "%d"; "%%" gives "%". A text from an INI
// file is never handed to printf, whose other directives would read what was never passed.
std::string formatNumber(const std::string& format, int value) {
    std::string out;
    bool done = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 'd' && !done) {
                out += std::to_string(value);
                done = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

} // namespace

std::string TMF::FormatText(const std::string& format, int value) {
    return formatNumber(format, value);
}

std::string TMF::SpeedText() const {
    return CurSpeed ? FormatText(Settings.BrowsingSpeed, CurSpeed) : Settings.ManualBrowsing;
}

void TMF::StartSpeed() {
    PrevSpeed = 0;
    CurSpeed = uint8_t(Settings.StartingSpeed); // 0 to 10: the settings' table limits it as it is read
    ListStepper->SetInterval(CurSpeed * 1000);
    ShowInfo(StripA, SpeedText());
}

void TMF::SetSpeed(uint8_t value) {
    if (value != 0 || CurSpeed != 0) {
        PrevSpeed = CurSpeed;
        CurSpeed = value;
    } else {
        CurSpeed = PrevSpeed;
        PrevSpeed = 0;
    }
    SpeedLabels[PrevSpeed]->SetCaption(std::string(1, char(128 + PrevSpeed)));
    SpeedLabels[CurSpeed]->SetCaption(std::string(1, char(139 + CurSpeed)));
    ListStepper->SetInterval(CurSpeed * 1000);
    ListStepper->SetEnabled(CurSpeed > 0);
    ShowInfo(StripA, SpeedText());
}

void TMF::MNspeedClick(TLabel* sender) {
    SetSpeed(uint8_t(std::clamp(sender->Tag, 0, 10)));
}

void TMF::DoTimer() {
    const int next = StepTarget(1);
    if (next < 0) {
        if (CurSpeed != 0) SetSpeed(0);
        ShowInfo(StripB, Settings.BrowsingFinished);
        return;
    }
    List->SetItemIndex(next);
    ShowInfo(StripA, SpeedText());
    ListClick();
}

void TMF::BackTimer() {
    const int previous = StepTarget(-1);
    if (previous < 0) return;
    List->SetItemIndex(previous);
    ShowInfo(StripA, SpeedText());
    ListClick();
}

void TMF::ListClick() {
    const int index = List->ItemIndex();
    // The strip taking the focus makes a row current without selecting it: no click of the user's.
    if (index < 0) return;
    FollowOrder(index);
    ++FShowTicket; // a later step makes this one's wait for bytes go nowhere
    FShowIndex = index;
    if (FShowFetching) return; // the fetch under way hands over to this step when it is back
    ShowOrFetch();
}

void TMF::ShowOrFetch() {
    const int index = FShowIndex, ticket = FShowTicket;
    const std::shared_ptr<engine::TPictureBytes>& bytes =
        List->Thumbnails()->Items(index)->Picture()->Bytes();
    if (!bytes || !bytes->Rereadable() || bytes->Held() || bytes->Lost()) {
        ShowPicture(index);
        return;
    }
    // Bytes let go are read again on a worker first: the picture and its strips stay as they are
    // until they come (at once from the system's cache, or whenever a stalled share answers), and
    // a file changed meanwhile then fails as at once. One read at a time: a held key over pictures
    // let go reads only where it has got to when the read before is back.
    FShowFetching = true;
    auto pin = std::make_shared<engine::TBytePin>(bytes);
    FLoads->Run(
        [this, bytes, pin, ticket]() -> toolkit::TWorkerTasks::Done {
            bytes->Fetch();
            return [this, pin, ticket] { FetchedForShow(ticket); };
        },
        [this, ticket] { FetchedForShow(ticket); }); // shown as if read: the step then fails as usual
}

void TMF::FetchedForShow(int ticket) {
    FShowFetching = false;
    if (FClosed || FShowIndex >= List->Count()) return;
    if (ticket == FShowTicket)
        ShowPicture(FShowIndex);
    else
        ShowOrFetch();
}

void TMF::ShowPicture(int index) {
    TThumbnail* t = List->Thumbnails()->Items(index);
    Image->Picture.SetGraphic(t->Picture()); // raises for a picture that cannot be shown
    FStripBFollows = true;
    const int shown = Cache->Shown();
    Cache->Show(index);
    // The strips name what the picture area shows: this picture at once when something of it is at
    // hand, else once it comes (the old picture and its texts stay meanwhile).
    if (Cache->Shown() == index && shown == index) PictureShown(index);
}

void TMF::PictureShown(int row) {
    const bool known = row >= 0 && row < List->Count();
    const TThumbnail* t = known ? List->Thumbnails()->Items(row) : nullptr;
    FNamingPicture = true;
    ShowInfo(StripC, t && FileNameDisplay() ? t->Filename() : std::string());
    if (FStripBFollows) ShowInfo(StripB, t && t->Tag() == 1 ? t->Caption() : std::string());
    FNamingPicture = false;
}

void TMF::PictureFailed(int /*row*/) {
    // What the picture area shows is the current picture again, in the image control too, so that
    // zoom and the layout are of the picture seen. Called from a decode's result: nothing raises.
    const int shown = Cache->Current();
    try {
        Image->Picture.SetGraphic(shown >= 0 ? List->Thumbnails()->Items(shown)->Picture() : nullptr);
    } catch (const std::exception&) {
        Image->Picture.SetGraphic(nullptr); // its file went away meanwhile
    }
    if (Zoom.Factor != 0) MNzoomClick();
    toolkit::reportError("Could not load image. Invalid format");
}
