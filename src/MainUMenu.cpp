// The side menu, the file-name display and the window modes.
#include "MainU.h"

#include "ThumbnailList.h"

#include <QScreen>
#include <QWindow>

std::string TMF::ShownFilename() const {
    if (List->ItemIndex() < 0) return {}; // nothing selected: no name either
    const int index = Cache->Shown();
    if (index < 0 || index >= List->Thumbnails()->Count()) return {};
    return List->Thumbnails()->Items(index)->Filename();
}

// Strip C anew: beside the menu or at the right edge, with the file name while the display is on.
// With no picture on screen there is no file name, and the strip stays hidden.
void TMF::RelayStripC() {
    ShowInfo(StripC, "");
    if (FileNameDisplay()) ShowInfo(StripC, ShownFilename());
}

void TMF::OdkClick() {
    if (Zoom.Factor != 0) {
        MNzoomClick();
        return;
    }
    Menu->SetVisible(Menu->isHidden());
    const bool open = Menu->Visible();
    for (TControl* c : std::initializer_list<TControl*>{List, Prech1, Prech2, Prech3})
        c->SetVisible(open);
    RelayStripC();
    if (open) List->SetFocus();
}

void TMF::MNinfoClick() {
    MNinfo2->SetVisible(MNinfo2->isHidden());
    RelayStripC();
}

void TMF::MNmaximClick() {
    const Qt::WindowFlags windowed =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    const Qt::WindowFlags full = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    // The flags are told to the window as it stands: setWindowFlags would hide it and make a new
    // one, which is black until its first paint.
    auto flags = [this](Qt::WindowFlags f) {
        overrideWindowFlags(f);
        if (windowHandle()) windowHandle()->setFlags(f);
    };
    QScreen* screen = this->screen();
    if (MNmaxim->Caption() == "1") {
        flags(full);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The whole screen, also where no window manager would carry out the full-screen state.
        if (screen) setGeometry(screen->geometry());
        showFullScreen();
        MNmaxim->SetCaption("2");
    } else {
        flags(windowed);
        setWindowState(Qt::WindowNoState);
        setFixedSize(640, 480);
        show();
        CentreOnScreen();
        MNmaxim->SetCaption("1");
    }
}

void TMF::CentreOnScreen() {
    QScreen* screen = this->screen();
    if (!screen) return;
    const QRect avail = screen->geometry();
    const QRect frame = frameGeometry();
    move(std::max(0, avail.x() + (avail.width() - frame.width()) / 2),
         std::max(0, avail.y() + (avail.height() - frame.height()) / 2));
}

void TMF::MNminimClick() {
    showMinimized();
}
