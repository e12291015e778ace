// The side menu, the file-name display and the window modes.
#include "MainU.h"

#include "ThumbnailList.h"

#include <QScreen>
#include <QWindow>

std::string TMF::SelectedFilename() const {
    const int index = List->ItemIndex();
    if (index < 0 || index >= List->Thumbnails()->Count()) return {};
    return List->Thumbnails()->Items(index)->Filename();
}

// Strip C anew: beside the menu or at the right edge, with the file name while the display is on.
// With nothing selected there is no file name, and the strip stays hidden.
void TMF::RelayStripC() {
    ShowInfo(StripC, "");
    if (FileNameDisplay()) ShowInfo(StripC, SelectedFilename());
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
    QScreen* screen = this->screen();
    if (MNmaxim->Caption() == "1") {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The whole screen, also where no window manager would carry out the full-screen state.
        if (screen) setGeometry(screen->geometry());
        showFullScreen();
        MNmaxim->SetCaption("2");
    } else {
        setWindowFlags(windowed);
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
