#pragma once
// The image control: the picture area of the window. It draws nothing of its own, so the
// window's background shows wherever no picture is drawn.
#include "toolkit/Controls.h"

#include <QWidget>

namespace toolkit {

class TImage : public QWidget, public TControl {
public:
    explicit TImage(QWidget* parent);
};

} // namespace toolkit
