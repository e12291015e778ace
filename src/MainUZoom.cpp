// Zoom mode: the shown picture from twice to 128 times its fitted size, with pan.
#include "MainU.h"

#include "Zooming.h"

QRect TMF::ClientRect() const {
    return rect();
}

void TMF::ZoomTo(uint8_t factor) {
    Zoom.Factor = factor;
    ZoomImage(*Image, QSize(Image->Picture.Width(), Image->Picture.Height()), ClientRect(), factor);
    ShowInfo(StripA, FormatText(Settings.Zoom, factor));
}

void TMF::MNzoomClick() {
    if (Zoom.Factor == 0) {
        ListStepper->SetEnabled(false);
        Zoom.MenuWasOpen = Menu->Visible();
        if (Zoom.MenuWasOpen) OdkClick();
        Zoom.SavedStripA = InfoA0->Caption();
        Zoom.StripBWasVisible = InfoB0->Visible();
        HideAll({InfoB4, InfoB3, InfoB2, InfoB0, InfoB1, InfoC4, InfoC3, InfoC2, InfoC0, InfoC1});
        Cache->SetZoomed(true); // before the control grows past the window
        Image->SetAlignClient(false);
        ZoomTo(2);
        return;
    }
    Zoom.Factor = 0;
    if (Zoom.MenuWasOpen) OdkClick();
    ShowInfo(StripA, Zoom.SavedStripA);
    if (Zoom.StripBWasVisible) ShowAll({InfoB1, InfoB0, InfoB2, InfoB3, InfoB4});
    RelayStripC(); // hidden while zoomed: back beside the menu or the edge, if the display is on
    // Told before the control is resized to fill the window.
    Cache->SetZoomed(false);
    Image->SetAlignClient(true);
    Cache->ZoomEnded(); // the whole fitted picture at once, whatever the zoom was
    ListStepper->SetEnabled(true);
}

void TMF::ZoomIn() {
    if (Zoom.Factor >= 128) return;
    ZoomTo(uint8_t(Zoom.Factor * 2));
}

void TMF::ZoomOut() {
    if (Zoom.Factor <= 2) {
        MNzoomClick();
        return;
    }
    ZoomTo(uint8_t(Zoom.Factor / 2));
}
