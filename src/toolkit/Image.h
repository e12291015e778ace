#pragma once
// The image control: draws its picture centred and scaled to fit its bounds with the picture's
// proportions kept (small pictures are enlarged); the parent's background shows around it. Zoomed,
// the control is far larger than the window, the picture covers it whole, and only the part that
// can be seen is painted.
#include "toolkit/Controls.h"
#include "toolkit/Graphic.h"

#include <QWidget>
#include <functional>

namespace toolkit {

class TImage : public QWidget, public TControl {
public:
    explicit TImage(QWidget* parent);

    TPicture Picture;

    // Where a picture of w x h pixels is drawn in the control (its own coordinates).
    QRect FitRect(int w, int h) const;
    // Where its picture is drawn: fitted while the control fills its parent, over the whole
    // control while it does not (zoomed); empty without a picture.
    QRect PictureRect() const;

    // When set, draws the picture into its fitted rectangle in place of the graphic's own Draw.
    std::function<void(QPainter& painter, const QRect& rect)> OnDrawPicture;

    // Mouse events in the control's own coordinates: the button pressed or released, the buttons
    // held after the event, and the modifiers.
    using MouseHandler = std::function<void(Qt::MouseButton button, Qt::MouseButtons held,
                                            Qt::KeyboardModifiers mods, QPoint pos)>;
    MouseHandler OnMouseDown, OnMouseMove, OnMouseUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The fit of a w x h picture into a cw x ch view: one direction filled, the other in proportion,
// centred; truncated toward zero. It is the picture area's, for the window and the decodes made for
// it: a small picture is enlarged to fill the window, and truncation keeps the fit inside it. Two
// other fits differ on purpose. The strip's cells use TThumbnailList::FitRect, which never enlarges.
// Zoom sizes the control itself by ZoomImage (Zooming.h), larger than the view, from the scale at
// which the picture fits times the factor, rounded to the nearest pixel.
QRect fitPicture(int w, int h, int cw, int ch);

} // namespace toolkit
