#pragma once
// The window's controls: what the viewer needs of them, and the getters of what it sets
// (docs/ARCHITECTURE.md, "Kept for the toolkit's shape"). Place and size, anchors to the parent's
// edges, own visibility, caption (bytes), font, colours, tag and click.
#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>
#include <string>

namespace toolkit {

enum Anchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
constexpr unsigned akTopLeft = akLeft | akTop;

// Mixed into a QWidget subclass. Positions are in the parent's client coordinates.
class TControl {
public:
    explicit TControl(QWidget* self);
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    int Left() const { return W->x(); }
    int Top() const { return W->y(); }
    int Width() const { return W->width(); }
    int Height() const { return W->height(); }
    QRect BoundsRect() const { return W->geometry(); }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }

    // The distances to the anchored edges are those at the last SetBounds (or anchoring);
    // they are kept when the parent changes size.
    unsigned Anchors() const { return FAnchors; }
    void SetAnchors(unsigned anchors);
    // Fill the parent's client area (and follow it) instead of anchoring.
    bool AlignClient() const { return FAlignClient; }
    void SetAlignClient(bool on);
    void ParentResized();

    // Own visibility: hidden only when hidden itself, whatever the parent.
    bool Visible() const { return !W->isHidden(); }
    void SetVisible(bool on) { W->setVisible(on); }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);

    QColor Color() const { return FColor; }
    void SetColor(const QColor& c);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& c);
    QFont Font() const { return W->font(); }
    void SetFont(const QFont& f) { W->setFont(f); }

    int Tag = 0;
    std::function<void()> OnClick;

    // Runs OnClick as the user's click would (through the error box on failure).
    void Click();

protected:
    virtual void ColorChanged() {}
    // For subclasses' mouse handling: a left release inside the control is a click.
    void HandleRelease(Qt::MouseButton button, const QPoint& pos);

private:
    void RecordAnchors();
    void SetGeometry(const QRect& r);

    QWidget* W;
    std::string FCaption;
    QColor FColor;
    QColor FFontColor;
    unsigned FAnchors = akTopLeft;
    bool FAlignClient = false;
    int FLeftDist = 0, FTopDist = 0, FRightDist = 0, FBottomDist = 0;
};

// A plain rectangle with no bevel, its caption on one line centred both ways.
class TPanel : public QWidget, public TControl {
public:
    explicit TPanel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The symbol fonts that the side menu's glyph codes refer to.
enum class SymbolFont { None, Wingdings, Wingdings2, Wingdings3, Webdings };

// One line of text, or one glyph of a symbol font, centred both ways in a fixed-size box.
// A transparent label leaves what lies beneath showing around its text.
class TLabel : public QWidget, public TControl {
public:
    explicit TLabel(QWidget* parent);

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);
    SymbolFont Symbols() const { return FSymbols; }
    void SetSymbols(SymbolFont font, int pixelSize);
    // What the label draws: the caption, or its glyph when a symbol font is set.
    QString DrawnText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool FTransparent = false;
    SymbolFont FSymbols = SymbolFont::None;
};

// The glyph that stands in for a symbol-font character, and the font that draws it.
QString symbolGlyph(SymbolFont font, unsigned char code);
QString symbolFontFamily();

} // namespace toolkit
