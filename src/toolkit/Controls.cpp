/*
 * Keeps controls in place as their parents change size, and turns captions, colours and mouse
 * releases into painting and handler calls. A parent widget gets one AnchorHost child, which
 * filters its resize events and calls ParentResized on the controls registered with it. Placing
 * goes through SetGeometry, which passes a change of size on to the controls lying on this one, so
 * nested controls follow from the outside in. SetBounds and SetAnchors record the distances to the
 * parent's edges, and later resizes work from those.
 */
#include "toolkit/Controls.h"

#include "toolkit/Application.h"
#include "toolkit/Text.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <vector>

namespace toolkit {

namespace {

// Watches a parent's resizes and re-places the anchored controls on it.
class AnchorHost : public QObject {
public:
    // Being a child of the widget it watches, the host is destroyed with it and no control has to
    // own it.
    explicit AnchorHost(QWidget* parent) : QObject(parent) {
        setObjectName(QStringLiteral("toolkit_anchor_host"));
        parent->installEventFilter(this);
    }
    static AnchorHost* of(QWidget* parent) {
        if (!parent) return nullptr;
        if (auto* host = find(parent)) return host;
        return new AnchorHost(parent);
    }
    // The class has no Q_OBJECT, so its type alone would match other QObjects; the object name is
    // what picks the host out. Looking at direct children only keeps a nested control's host from
    // being taken for this one.
    static AnchorHost* find(QWidget* parent) {
        return parent ? parent->findChild<AnchorHost*>(QStringLiteral("toolkit_anchor_host"),
                                                       Qt::FindDirectChildrenOnly)
                      : nullptr;
    }
    // Nothing may add or remove a control of this parent while the loop runs, since that would
    // invalidate its iterators.
    void apply() {
        for (TControl* c : controls)
            c->ParentResized();
    }
    void add(TControl* c) { controls.push_back(c); }
    void remove(TControl* c) { std::erase(controls, c); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) apply();
        // False lets the parent still handle the event itself.
        return false;
    }

private:
    std::vector<TControl*> controls;
};

} // namespace

TControl::TControl(QWidget* self) : W(self) {
    // The widget needs its parent by now, because it registers with a host only here.
    if (auto* host = AnchorHost::of(W->parentWidget())) host->add(this);
}

TControl::~TControl() {
    // Uses find, not of, so that a control going away never makes a new host.
    if (auto* host = AnchorHost::find(W->parentWidget())) host->remove(this);
}

void TControl::SetGeometry(const QRect& r) {
    const QSize before = W->size();
    W->setGeometry(r);
    // A hidden widget gets its resize event only when shown; its anchored controls follow now.
    if (W->size() != before)
        if (auto* host = AnchorHost::find(W)) host->apply();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    SetGeometry(QRect(left, top, std::max(0, width), std::max(0, height)));
    RecordAnchors();
}

void TControl::SetAnchors(unsigned anchors) {
    FAnchors = anchors;
    RecordAnchors();
}

void TControl::SetAlignClient(bool on) {
    FAlignClient = on;
    // Switched off, the control stays where the filling left it, and its distances are taken from
    // there.
    if (on)
        ParentResized();
    else
        RecordAnchors();
}

// Example: in a parent 800 wide, a control at x 600 with width 150 records a right distance of 50.
// ParentResized never calls this, so the distances stay those of the last deliberate placing.
void TControl::RecordAnchors() {
    QWidget* p = W->parentWidget();
    if (!p) return;
    FLeftDist = W->x();
    FTopDist = W->y();
    FRightDist = p->width() - (W->x() + W->width());
    FBottomDist = p->height() - (W->y() + W->height());
}

void TControl::ParentResized() {
    QWidget* p = W->parentWidget();
    if (!p) return;
    if (FAlignClient) {
        SetGeometry(QRect(0, 0, p->width(), p->height()));
        return;
    }
    // With the parent grown from 800 to 1000 in that example, akRight alone moves the control to
    // 1000 - 50 - 150 = 800, while akLeft and akRight together keep x at 600 and widen it to 350.
    // A left or top anchor alone needs no case, since the position is already measured from that
    // edge. A width squeezed to 0 comes back when the parent grows, because it is worked out from
    // the recorded distances.
    int l = W->x(), t = W->y(), w = W->width(), h = W->height();
    if ((FAnchors & akLeft) && (FAnchors & akRight)) {
        l = FLeftDist;
        w = std::max(0, p->width() - FLeftDist - FRightDist);
    } else if (FAnchors & akRight) {
        l = p->width() - FRightDist - w;
    }
    if ((FAnchors & akTop) && (FAnchors & akBottom)) {
        t = FTopDist;
        h = std::max(0, p->height() - FTopDist - FBottomDist);
    } else if (FAnchors & akBottom) {
        t = p->height() - FBottomDist - h;
    }
    SetGeometry(QRect(l, t, w, h));
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    W->update();
}

void TControl::SetColor(const QColor& c) {
    FColor = c;
    // Runs after FColor is set, so an override sees the new colour.
    ColorChanged();
    W->update();
}

void TControl::SetFontColor(const QColor& c) {
    FFontColor = c;
    W->update();
}

void TControl::Click() {
    if (OnClick) dispatch(OnClick);
}

void TControl::HandleRelease(Qt::MouseButton button, const QPoint& pos) {
    // Qt sends the release to the widget that took the press, even when the pointer has left it;
    // dragging off before letting go therefore cancels the click.
    if (button == Qt::LeftButton && W->rect().contains(pos)) Click();
}

// QWidget is the first base, so it is built before TControl stores the pointer and destroyed after
// ~TControl has asked it for its parent.
TPanel::TPanel(QWidget* parent) : QWidget(parent), TControl(this) {}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Color());
    if (Caption().empty()) return;
    p.setPen(FontColor());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, toQString(Caption()));
}

void TPanel::mouseReleaseEvent(QMouseEvent* e) {
    HandleRelease(e->button(), e->position().toPoint());
}

TLabel::TLabel(QWidget* parent) : QWidget(parent), TControl(this) {}

void TLabel::SetTransparent(bool on) {
    FTransparent = on;
    update();
}

void TLabel::SetSymbols(SymbolFont font, int pixelSize) {
    FSymbols = font;
    // The parameter hides QWidget::font, hence the qualified call.
    QFont f(font == SymbolFont::None ? QWidget::font().family() : symbolFontFamily());
    f.setPixelSize(pixelSize);
    setFont(f);
}

QString TLabel::DrawnText() const {
    // Only a caption of exactly one byte is a glyph code. The cast matters where char is signed:
    // 0xFD would otherwise be negative.
    if (FSymbols != SymbolFont::None && Caption().size() == 1)
        return symbolGlyph(FSymbols, static_cast<unsigned char>(Caption()[0]));
    return toQString(Caption());
}

void TLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!FTransparent) p.fillRect(rect(), Color());
    p.setPen(FontColor());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, DrawnText());
}

void TLabel::mouseReleaseEvent(QMouseEvent* e) {
    HandleRelease(e->button(), e->position().toPoint());
}

QString symbolFontFamily() {
    return QStringLiteral("Symbola");
}

// Runs of codes map by offset: Wingdings 0x83 gives 0x2460 + 2 = U+2462, the circled 3. A code
// with no entry for its font comes out as the character of the same number.
QString symbolGlyph(SymbolFont font, unsigned char code) {
    // Built from UCS-4 because some glyphs, such as U+1F50A, lie beyond what a single QChar holds.
    auto u = [](char32_t c) { return QString::fromUcs4(&c, 1); };
    switch (font) {
    case SymbolFont::Wingdings:
        if (code == 0x80) return u(U'\u24EA');                            // circled digit 0
        if (code >= 0x81 && code <= 0x8A) return u(0x2460 + code - 0x81); // circled 1..10
        if (code == 0x8B) return u(U'\u24FF');                            // filled circled 0
        if (code >= 0x8C && code <= 0x95) return u(0x2776 + code - 0x8C); // filled circled 1..10
        if (code == 0xFD) return u(U'\u2612');                            // ballot box with X: close
        if (code == 0xE8) return u(U'\u2794');                            // heavy right arrow: close the menu
        if (code == 'P') return u(U'\u2690');                             // white flag
        if (code == ';') return u(U'\u2581');                             // bar beneath the minimise arrow
        break;
    case SymbolFont::Wingdings2:
        if (code == 0xCD || code == 0xFD) return u(U'\u2572'); // stroke laid over the glyph beneath
        break;
    case SymbolFont::Wingdings3:
        if (code == 0xF0) return u(U'\u2B73'); // arrow down to bar: minimise
        break;
    case SymbolFont::Webdings:
        if (code == '1') return u(U'\u25A1');                      // window: full screen
        if (code == '2') return u(U'\u2750');                      // stacked windows: back to windowed
        if (code == 0xAF || code == 0xFD) return u(U'\U0001F50A'); // speaker
        if (code == '8') return u(U'\u23ED');                      // next track
        if (code == 'i') return u(U'\u2139');                      // information
        if (code == 'L') return u(U'\U0001F50D');                  // magnifier
        break;
    case SymbolFont::None:
        break;
    }
    return QString(QChar(code));
}

} // namespace toolkit
