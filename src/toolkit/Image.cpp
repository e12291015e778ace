#include "toolkit/Image.h"

namespace toolkit {

TImage::TImage(QWidget* parent) : QWidget(parent), TControl(this) {}

} // namespace toolkit
