#include "toolkit/Image.h"

#include "toolkit/Application.h"

#include <QMouseEvent>
#include <QPainter>

namespace toolkit {

QRect fitPicture(int w, int h, int cw, int ch) {
    if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return {};
    const double a = double(w) / double(h);
    int width, height;
    if (w > h) {
        width = cw;
        height = int(cw / a);
        if (height > ch) {
            height = ch;
            width = int(ch * a);
        }
    } else {
        height = ch;
        width = int(ch * a);
        if (width > cw) {
            width = cw;
            height = int(cw / a);
        }
    }
    return {(cw - width) / 2, (ch - height) / 2, width, height};
}

TImage::TImage(QWidget* parent) : QWidget(parent), TControl(this) {
    Picture.OnChange = [this](TPicture*) { update(); };
    setMouseTracking(false);
}

QRect TImage::FitRect(int w, int h) const {
    return fitPicture(w, h, width(), height());
}

QRect TImage::PictureRect() const {
    TGraphic* g = Picture.Graphic();
    if (!g) return {};
    // Unaligned (zoomed), the control has the picture's proportions, each side rounded on its own:
    // fitting the picture again would leave it a pixel short of the last row or column.
    return AlignClient() ? FitRect(g->Width(), g->Height()) : rect();
}

void TImage::paintEvent(QPaintEvent* e) {
    const QRect r = PictureRect();
    if (r.isEmpty()) return;
    QPainter p(this);
    p.setClipRect(e->rect()); // the graphic decodes only what lies inside the clip
    if (OnDrawPicture)
        OnDrawPicture(p, r);
    else
        Picture.Graphic()->Draw(p, r);
}

void TImage::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown)
        dispatch([&] { OnMouseDown(e->button(), e->buttons(), e->modifiers(), e->position().toPoint()); });
}

void TImage::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove)
        dispatch([&] { OnMouseMove(Qt::NoButton, e->buttons(), e->modifiers(), e->position().toPoint()); });
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
    if (OnMouseUp)
        dispatch([&] { OnMouseUp(e->button(), e->buttons(), e->modifiers(), e->position().toPoint()); });
}

} // namespace toolkit
