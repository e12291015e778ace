// TMF: the window and its controls as they stand at start.
#include "MainU.h"

#include "SharedThumbnails.h"
#include "ThumbnailList.h"
#include "Tunables.h"
#include "toolkit/Application.h"
#include "toolkit/Files.h"

#include <QApplication>

using namespace toolkit;

namespace {

// The size is in pixels, not points, so text keeps its proportion to the pixel bounds of the
// controls whatever the screen's resolution.
QFont fontOf(const char* family, int pixelHeight, bool bold = false) {
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

// The bounds are relative to the parent and meant for the window's starting size of 640 by 480.
// The parent owns the panel, so callers keep a plain pointer and never delete it.
TPanel* panel(QWidget* parent, int l, int t, int w, int h, unsigned anchors = akTopLeft) {
    auto* p = new TPanel(parent);
    p->SetBounds(l, t, w, h);
    p->SetAnchors(anchors);
    p->SetColor(PanelColor);
    p->SetFontColor(InkColor);
    return p;
}

// Visibility is set explicitly here, while a control made by panel() alone has to be hidden by its
// caller.
TPanel* infoPanel(QWidget* parent, int l, int t, int w, int h, unsigned anchors, const QFont& font,
                  bool shown) {
    TPanel* p = panel(parent, l, t, w, h, anchors);
    p->SetFont(font);
    p->SetVisible(shown);
    return p;
}

// `glyph` is a character code in the chosen symbol font, not text to read: "1" here is not meant
// as a digit. A transparent label can be laid over another at the same `top`, so that both are
// seen as one sign.
TLabel* menuLabel(QWidget* menu, int top, unsigned anchors, SymbolFont symbols, const std::string& glyph,
                  bool transparent = false) {
    auto* l = new TLabel(menu);
    l->SetBounds(0, top, 17, 17);
    l->SetAnchors(anchors);
    l->SetColor(PanelColor);
    l->SetFontColor(InkColor);
    l->SetSymbols(symbols, 16);
    l->SetCaption(glyph);
    l->SetTransparent(transparent);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// Without akLeft, a control with these anchors is tied to the right edge and to both top and
// bottom.
const unsigned akRightFull = akTop | akRight | akBottom;
const unsigned akBottomRight = akRight | akBottom;
const unsigned akTopRight = akTop | akRight;
const unsigned akLeftBottom = akLeft | akBottom;

} // namespace

// The order of construction matters: the decode queue comes before the controls, because List is
// given its pointer; List and Image come before Cache, which is given both; and Cache comes before
// BindEvents, which assigns its callbacks.
TMF::TMF(std::vector<std::string> args, std::string programFolder)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Args(std::move(args)), ProgramFolder(std::move(programFolder)) {
    // The call must be qualified: inside the constructor the bare name is the parameter, whose
    // string has already been moved into the member.
    if (ProgramFolder.empty()) ProgramFolder = toolkit::programFolder();
    setWindowTitle(QStringLiteral("Sorvel " SORVEL_VERSION));
    // This sets both the minimum and the maximum size, so code that enlarges the window has to
    // lift the limit first. The numbers match the bounds used in CreateControls.
    setFixedSize(640, 480);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    // Child controls inherit this font unless they are given their own.
    setFont(fontOf("MS Sans Serif", 11));

    // Cache cancels its decodes when it goes, so it must be destroyed before this queue.
    Decodes = std::make_unique<engine::DecodeQueue>(DecodeWorkers);
    CreateControls();

    ListStepper = new TTimer(this, ListStepperMs, false);
    PlayTimer = new TTimer(this, PlayTimerMs, false);
    LoadTimer = new TTimer(this, LoadTimerMs, true);
    Player = new TMPEGPlayer(this); // priority 1, no auto-play, default output, whole stream
    Cache = std::make_unique<TBrowseCache>(List, Decodes.get(), Image);
    FLoads = std::make_unique<toolkit::TWorkerTasks>();
    BindEvents();
    // The constructor has read no settings file by now, so this applies the values that Settings
    // was constructed with. After a change to them it has to be called again.
    ApplySettings();

    // The window sees every key before the control that has the focus.
    qApp->installEventFilter(this);
}

// The members are destroyed before QWidget's destructor deletes the child controls, so Cache is
// gone before the List and Image it points to.
TMF::~TMF() = default;

void TMF::ApplySettings() {
    // The setting counts mebibytes and the store counts bytes. Widening comes before the shift
    // because 2048 << 20 is 2,147,483,648, one more than a signed 32-bit integer can hold.
    engine::TByteStore::Instance().SetBudget(int64_t(Settings.PictureMemory) << 20);
    UseSharedThumbnails(Settings.ThumbnailCache);
}

// Every control's and timer's event, bound to its handler.
void TMF::BindEvents() {
    List->OnClick = [this] { ListClick(); };
    SourceList->OnDropFiles = [this](const std::vector<std::string>& paths) { DropFiles(paths); };
    for (TPanel* p : {InfoA0, InfoA1, InfoA2, InfoA3, InfoA4})
        p->OnClick = [this] { InfoAclick(); };
    for (TPanel* p : {InfoB0, InfoB1, InfoB2, InfoB3, InfoB4})
        p->OnClick = [this] { InfoBclick(); };
    MNclose->OnClick = [this] { MNcloseClick(); };
    LoadTimer->OnTimer = [this] { LoadTimerDo(); };
    PlayTimer->OnTimer = [this] { PlayTimerDo(); };
    for (TLabel* l : {MNsound1, MNsound2})
        l->OnClick = [this] { MNsoundClick(); };
    MNnextsong->OnClick = [this] { MNnextsongClick(); };
    // The list's type is spelled out because it mixes labels and panels: from differing pointer
    // types the compiler could not deduce one element type.
    for (TControl* c :
         std::initializer_list<TControl*>{Odk0, Odk1, Odk2, Odk3, Prech1, Prech2, Prech3, MNodkaz})
        c->OnClick = [this] { OdkClick(); };
    for (TControl* c :
         std::initializer_list<TControl*>{MNinfo1, MNinfo2, InfoC0, InfoC1, InfoC2, InfoC3, InfoC4})
        c->OnClick = [this] { MNinfoClick(); };
    MNmaxim->OnClick = [this] { MNmaximClick(); };
    for (TLabel* l : {MNminim1, MNminim2})
        l->OnClick = [this] { MNminimClick(); };
    MNzoom->OnClick = [this] { MNzoomClick(); };
    // Image supplies the rectangle and Cache does the painting, so what appears there depends on
    // Cache's screen and zoom state, not on a bitmap set here.
    Image->OnDrawPicture = [this](QPainter& p, const QRect& r) { Cache->Draw(p, r); };
    Cache->OnShown = [this](int row) { PictureShown(row); };
    Cache->OnFailed = [this](int row) { PictureFailed(row); };
    // The cell's picture is passed on rather than its row, because Cache matches bitmaps to
    // pictures.
    List->OnCellDecoded = [this](TThumbnail* thumbnail) { Cache->CellDecoded(thumbnail->Picture()); };
    // `b` is the button that caused the event and `held` the buttons down at that time. A move has
    // no causing button, so the next handler leaves it out.
    Image->OnMouseDown = [this](Qt::MouseButton b, Qt::MouseButtons held, Qt::KeyboardModifiers, QPoint p) {
        ImageMouseDown(b, held, p);
    };
    Image->OnMouseMove = [this](Qt::MouseButton, Qt::MouseButtons held, Qt::KeyboardModifiers, QPoint p) {
        ImageMouseMove(held, p);
    };
    Image->OnMouseUp = [this](Qt::MouseButton b, Qt::MouseButtons held, Qt::KeyboardModifiers, QPoint) {
        ImageMouseUp(b, held);
    };
    ListStepper->OnTimer = [this] { DoTimer(); };
    SLstart->OnClick = [this] { StartBrowsing(); };
    // The label is captured by value, since the loop variable is gone when the click comes. One
    // handler serves all eleven labels and is told which was clicked; each carries its number, 0
    // to 10, in Tag.
    for (TLabel* l : {MNspeed0, MNspeed1, MNspeed2, MNspeed3, MNspeed4, MNspeed5, MNspeed6, MNspeed7,
                      MNspeed8, MNspeed9, MNspeed10})
        l->OnClick = [this, l] { MNspeedClick(l); };
}

// Qt stacks sibling widgets in the order they are created, later ones on top. Image therefore
// comes first, beneath everything else, and moving a block here can change which control is seen
// and clicked where two overlap.
void TMF::CreateControls() {
    Image = new TImage(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->SetBounds(0, 0, 640, 480);
    Image->SetAlignClient(true);

    // A transparent area of 18 by 40 pixels beneath the three narrow strips Odk1 to Odk3, which
    // are created later. It has the same click handler, so a click in the gaps between them, such
    // as x = 625, counts too.
    Odk0 = new TLabel(this);
    Odk0->setObjectName(QStringLiteral("Odk0"));
    Odk0->SetBounds(622, 0, 18, 40);
    Odk0->SetAnchors(akTopRight);
    Odk0->SetTransparent(true);
    Odk0->setCursor(Qt::PointingHandCursor);
    Odk0->Hide();

    // The five InfoC panels form a row with gaps of 5 pixels, InfoC4 leftmost, then InfoC3,
    // InfoC2, InfoC0 and InfoC1: InfoC0 ends at 354 + 113 = 467 and InfoC1 starts at 472. A change
    // to one width has to shift its neighbours.
    InfoC1 = infoPanel(this, 472, 440, 57, 14, akBottomRight, fontOf("Arial", 21), false);
    InfoC1->setObjectName(QStringLiteral("InfoC1"));
    InfoC0 = infoPanel(this, 354, 440, 113, 14, akBottomRight, fontOf("Times New Roman", 9), false);
    InfoC0->setObjectName(QStringLiteral("InfoC0"));

    // The menu's labels are its children, so hiding it hides them all, whatever their own
    // visibility.
    Menu = panel(this, 500, 0, 15, 480, akRightFull);
    Menu->setObjectName(QStringLiteral("Menu"));
    Menu->Hide();

    Prech1 = panel(this, 491, 0, 5, 480, akRightFull);
    Prech1->setObjectName(QStringLiteral("Prech1"));
    Prech2 = panel(this, 485, 0, 3, 480, akRightFull);
    Prech2->setObjectName(QStringLiteral("Prech2"));
    Prech3 = panel(this, 480, 0, 2, 480, akRightFull);
    Prech3->setObjectName(QStringLiteral("Prech3"));
    for (TPanel* p : {Prech1, Prech2, Prech3}) {
        p->setCursor(Qt::SplitHCursor);
        p->Hide();
    }

    Odk3 = panel(this, 622, 0, 2, 10, akTopRight);
    Odk3->setObjectName(QStringLiteral("Odk3"));
    Odk2 = panel(this, 627, 0, 3, 25, akTopRight);
    Odk2->setObjectName(QStringLiteral("Odk2"));
    Odk1 = panel(this, 633, 0, 4, 40, akTopRight);
    Odk1->setObjectName(QStringLiteral("Odk1"));
    for (TPanel* p : {Odk3, Odk2, Odk1}) {
        p->setCursor(Qt::PointingHandCursor);
        p->Hide();
    }

    // Of the three groups of info panels only this one starts visible. InfoA0 bears the same
    // caption but starts hidden with its group.
    InfoB0 = infoPanel(this, 32, 56, 201, 25, akTopLeft, fontOf("Arial", 21), true);
    InfoB0->setObjectName(QStringLiteral("InfoB0"));
    InfoB0->SetCaption("Browsing preparation");
    InfoB2 = infoPanel(this, 240, 56, 17, 25, akTopLeft, fontOf("Arial", 24), true);
    InfoB2->setObjectName(QStringLiteral("InfoB2"));
    InfoB3 = infoPanel(this, 264, 56, 9, 25, akTopLeft, fontOf("Arial", 24), true);
    InfoB3->setObjectName(QStringLiteral("InfoB3"));
    InfoB4 = infoPanel(this, 280, 56, 2, 25, akTopLeft, fontOf("Arial", 24), true);
    InfoB4->setObjectName(QStringLiteral("InfoB4"));
    InfoB1 = infoPanel(this, 0, 56, 25, 25, akTopLeft, fontOf("Arial", 24), true);
    InfoB1->setObjectName(QStringLiteral("InfoB1"));

    List = new TThumbnailList(this, Decodes.get());
    List->setObjectName(QStringLiteral("List"));
    List->SetBounds(520, 0, 120, 480);
    List->SetAnchors(akRightFull);
    List->SetBorder(false);
    List->SetColor(PanelColor);
    List->SetFontColor(InkColor);
    List->SetShowSelection(true);
    List->SetThumbnailSize(100);
    List->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    List->Hide();

    InfoC2 = infoPanel(this, 335, 440, 14, 14, akBottomRight, fontOf("Arial", 21), false);
    InfoC2->setObjectName(QStringLiteral("InfoC2"));
    InfoC3 = infoPanel(this, 323, 440, 7, 14, akBottomRight, fontOf("Arial", 21), false);
    InfoC3->setObjectName(QStringLiteral("InfoC3"));
    InfoC4 = infoPanel(this, 316, 440, 2, 14, akBottomRight, fontOf("Arial", 21), false);
    InfoC4->setObjectName(QStringLiteral("InfoC4"));

    // The bars on both sides mirror each other around this list: SL2 ends at 177 and SL3 starts at
    // 544, each 7 pixels from the list, which spans 184 to 537. The outer bars SL1 and SL4 lie 8
    // pixels further out.
    SourceList = new TListBox(this);
    SourceList->setObjectName(QStringLiteral("SourceList"));
    SourceList->SetBounds(184, 124, 353, 280);
    SourceList->SetBorder(false);
    SourceList->SetColor(PanelColor);
    SourceList->SetFontColor(InkColor);
    SourceList->SetFont(fontOf("Verdana", 13));
    SourceList->SetItemHeight(16);
    SourceList->setFocusPolicy(Qt::ClickFocus); // not a tab stop

    SL1 = panel(this, 156, 124, 3, 280, akRightFull);
    SL1->setObjectName(QStringLiteral("SL1"));
    SL2 = panel(this, 167, 124, 10, 280, akRightFull);
    SL2->setObjectName(QStringLiteral("SL2"));
    SL3 = panel(this, 544, 124, 9, 280, akRightFull);
    SL3->setObjectName(QStringLiteral("SL3"));
    SL4 = panel(this, 561, 124, 3, 280, akRightFull);
    SL4->setObjectName(QStringLiteral("SL4"));
    // Continues SL3 downwards from its lower end, 124 + 280 = 404, to 430, where SLstart ends as
    // well. SLstart also shares its right edge, 553, so the two join into one corner; both start
    // hidden.
    SL5 = panel(this, 544, 404, 9, 26, akRightFull);
    SL5->setObjectName(QStringLiteral("SL5"));
    SL5->Hide();

    SLstart = panel(this, 432, 410, 121, 20);
    SLstart->setObjectName(QStringLiteral("SLstart"));
    SLstart->SetFont(fontOf("Arial", 13, true));
    SLstart->SetCaption("start browsing");
    SLstart->setCursor(Qt::PointingHandCursor);
    SLstart->Hide();

    InfoA1 = infoPanel(this, 0, 16, 17, 17, akTopLeft, fontOf("Arial", 24), false);
    InfoA1->setObjectName(QStringLiteral("InfoA1"));
    InfoA0 = infoPanel(this, 23, 16, 153, 17, akTopLeft, fontOf("Arial", 13), false);
    InfoA0->setObjectName(QStringLiteral("InfoA0"));
    InfoA0->SetCaption("Browsing preparation");
    InfoA2 = infoPanel(this, 182, 16, 15, 17, akTopLeft, fontOf("Arial", 24), false);
    InfoA2->setObjectName(QStringLiteral("InfoA2"));
    InfoA3 = infoPanel(this, 203, 16, 8, 17, akTopLeft, fontOf("Arial", 24), false);
    InfoA3->setObjectName(QStringLiteral("InfoA3"));
    InfoA4 = infoPanel(this, 217, 16, 2, 17, akTopLeft, fontOf("Arial", 24), false);
    InfoA4->setObjectName(QStringLiteral("InfoA4"));

    CreateMenuLabels();
}

void TMF::CreateMenuLabels() {
    using SF = SymbolFont;
    const std::string P = "P";
    // The caption is a single byte, the character's code in the symbol font, and not valid UTF-8
    // by itself.
    MNclose = menuLabel(Menu, 10, akTopLeft, SF::Wingdings, "\xFD");
    MNclose->setObjectName(QStringLiteral("MNclose"));
    // Pointers to the members themselves, so that the loop can assign them; the label for number i
    // is at index i - 1.
    TLabel** speeds[] = {&MNspeed1, &MNspeed2, &MNspeed3, &MNspeed4, &MNspeed5,
                         &MNspeed6, &MNspeed7, &MNspeed8, &MNspeed9};
    for (int i = 1; i <= 9; ++i) {
        *speeds[i - 1] = menuLabel(Menu, 250 + 20 * i, akLeftBottom, SF::Wingdings, P);
        (*speeds[i - 1])->setObjectName(QStringLiteral("MNspeed%1").arg(i));
        (*speeds[i - 1])->Tag = i;
    }
    MNspeed0 = menuLabel(Menu, 250, akLeftBottom, SF::Wingdings, P);
    MNspeed0->setObjectName(QStringLiteral("MNspeed0"));
    MNspeed0->Tag = 0;
    MNodkaz = menuLabel(Menu, 90, akLeft | akTop | akBottom, SF::Wingdings, "\xE8");
    MNodkaz->setObjectName(QStringLiteral("MNodkaz"));
    MNspeed10 = menuLabel(Menu, 450, akLeftBottom, SF::Wingdings, P);
    MNspeed10->setObjectName(QStringLiteral("MNspeed10"));
    MNspeed10->Tag = 10;
    MNmaxim = menuLabel(Menu, 30, akTopLeft, SF::Webdings, "1");
    MNmaxim->setObjectName(QStringLiteral("MNmaxim"));
    MNminim1 = menuLabel(Menu, 50, akTopLeft, SF::Wingdings, ";");
    MNminim1->setObjectName(QStringLiteral("MNminim1"));
    // Lies exactly over MNminim1. It is transparent and created later, so the sign beneath shows
    // through; clicks on either reach the same handler.
    MNminim2 = menuLabel(Menu, 50, akTopLeft, SF::Wingdings3, "240", true);
    MNminim2->setObjectName(QStringLiteral("MNminim2"));
    MNsound1 = menuLabel(Menu, 190, akLeftBottom, SF::Webdings, "\xFD");
    MNsound1->setObjectName(QStringLiteral("MNsound1"));
    MNnextsong = menuLabel(Menu, 210, akLeftBottom, SF::Webdings, "8");
    MNnextsong->setObjectName(QStringLiteral("MNnextsong"));
    MNsound2 = menuLabel(Menu, 190, akLeftBottom, SF::Wingdings2, "\xFD", true);
    MNsound2->setObjectName(QStringLiteral("MNsound2"));
    // The overlay on MNsound1 starts hidden, whereas MNinfo2, the similar overlay on MNinfo1,
    // starts visible.
    MNsound2->Hide();
    MNinfo1 = menuLabel(Menu, 150, akLeftBottom, SF::Webdings, "i");
    MNinfo1->setObjectName(QStringLiteral("MNinfo1"));
    MNinfo2 = menuLabel(Menu, 150, akLeftBottom, SF::Wingdings2, "\xFD", true);
    MNinfo2->setObjectName(QStringLiteral("MNinfo2"));
    MNzoom = menuLabel(Menu, 130, akLeftBottom, SF::Webdings, "L", true);
    MNzoom->setObjectName(QStringLiteral("MNzoom"));
}

void TMF::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The show event comes before the window is on the screen, so it is moved before it can be
    // seen in the wrong place.
    if (FFormShowHooked) CentreOnScreen();
}

void TMF::setVisible(bool visible) {
    // The base class goes first because the test below needs its outcome: a handler run during the
    // call may have hidden the window again, and then start-up must not be queued.
    QWidget::setVisible(visible);
    // Start-up runs once the window is on the screen, not from its show event, which comes before:
    // while start-up waits for folders and the first pictures, the window paints and takes keys.
    if (visible && FFormShowHooked && !isHidden()) dispatch([this] { FormShow(); });
}

void TMF::MNcloseClick() {
    // Sends a close event, so this label ends the program by the same path as the title bar's
    // button.
    close();
}

void TMF::closeEvent(QCloseEvent* e) {
    // Set before anything is stopped, so that code run from the steps below already finds the
    // window closed.
    FClosed = true;
    FStopListing->store(true); // a walk still under way ends at its next folder
    Cache->Stop();             // the window goes at once: no decode is started or waited for
    QWidget::closeEvent(e);
}
