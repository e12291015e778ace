#include "ThumbnailList.h"

#include "SharedThumbnails.h"
#include "toolkit/Exception.h"
#include "toolkit/Text.h"

#include <QPainter>
#include <QStyle>
#include <utility>
#include <vector>

namespace {

TThumbnails* asThumbnails(toolkit::TCollection* collection) {
    auto* thumbnails = dynamic_cast<TThumbnails*>(collection);
    if (!thumbnails) throw Exception("Invalid class typecast");
    return thumbnails;
}

} // namespace

// ---- TThumbnail ----

TThumbnail::TThumbnail(toolkit::TCollection* collection)
    : TCollectionItem(collection), FPicture(std::make_unique<TIPicture>()) {
    FPicture->OnChange = [this](toolkit::TGraphic*) { Changed(); };
    asThumbnails(collection)->ItemAdded();
}

TThumbnail::~TThumbnail() {
    // Only a TThumbnails ever holds a thumbnail: the constructor refuses any other collection.
    if (auto* thumbnails = dynamic_cast<TThumbnails*>(Collection())) {
        if (thumbnails->GetOwner()) thumbnails->GetOwner()->ThumbnailGone(this);
        thumbnails->ItemRemoved();
    }
    FPicture->OnChange = nullptr;
    FPicture.reset();
}

TThumbnails* TThumbnail::Thumbnails() const {
    return asThumbnails(Collection());
}

void TThumbnail::Changed() {
    Thumbnails()->Changed();
}

void TThumbnail::SetPicture(const TIPicture* picture) {
    FPicture->Assign(picture);
    Changed();
}

void TThumbnail::SetFilename(const std::string& filename) {
    FFilename = filename;
    Changed();
}

void TThumbnail::SetCaption(const std::string& caption) {
    FCaption = caption;
    Changed();
}

// ---- TThumbnails ----

TThumbnails::TThumbnails(TThumbnailList* owner)
    : TCollection([](TCollection* c) { return new TThumbnail(c); }), FOwner(owner) {}

// The thumbnails go while this is still a TThumbnails, so that each counts itself out.
TThumbnails::~TThumbnails() {
    Clear();
}

void TThumbnails::ItemAdded() {
    ++FItemCount;
    if (FOwner) FOwner->SyncItems();
}

void TThumbnails::ItemRemoved() {
    if (FItemCount > 0) --FItemCount;
    if (FOwner) FOwner->SyncItems();
}

void TThumbnails::Changed() {
    if (FOwner) FOwner->SyncItems();
}

// ---- TThumbnailList ----

TThumbnailList::TThumbnailList(QWidget* parent, engine::DecodeQueue* decodes)
    : TCustomListBox(parent), FThumbnails(std::make_unique<TThumbnails>(this)), FDecodes(decodes) {
    SetThumbnailSize(64);
}

TThumbnailList::~TThumbnailList() {
    FDestroying = true;
    // The queue may stay: the cells' decodes are cancelled, so that no result comes back to a strip
    // that has gone; those running finish unheard.
    if (FDecodes)
        for (const auto& [thumbnail, ticket] : FTickets)
            FDecodes->Cancel(ticket);
    FDecodes = nullptr;
    FTickets.clear();
    FThumbnails.reset();
}

void TThumbnailList::ThumbnailGone(const TThumbnail* thumbnail) {
    auto i = FTickets.find(thumbnail);
    if (i == FTickets.end()) return;
    if (FDecodes) FDecodes->Cancel(i->second);
    FTickets.erase(i);
}

bool TThumbnailList::RowInView(const TThumbnail* thumbnail) const {
    const int row = thumbnail->Index();
    if (row < 0 || row >= Count()) return false;
    // A list drawn without being shown (into an image) wants every cell it drew.
    return !isVisible() || ItemRect(row).intersects(viewport()->rect());
}

void TThumbnailList::RequestDecode(TThumbnail* thumbnail, const engine::DecodeJob& job,
                                   engine::DecodeWrapper wrapper) {
    if (FTickets.count(thumbnail) || !FDecodes) return;
    // A cell scrolled out of view before its turn is not decoded; the visible ones come first
    // because only they are drawn.
    auto wanted = [this, thumbnail] {
        const bool inView = RowInView(thumbnail);
        if (!inView) FTickets.erase(thumbnail);
        return inView;
    };
    auto done = [this, thumbnail, job](const QImage& bitmap) {
        FTickets.erase(thumbnail);
        engine::PictureDecoder* decoder = thumbnail->Picture()->Decoder();
        if (!decoder) return;
        decoder->Prime(job, bitmap); // a picture loaded anew meanwhile takes nothing
        const int row = thumbnail->Index();
        if (bitmap.isNull() || row < 0 || row >= Count()) return;
        viewport()->update(ItemRect(row));
        if (OnCellDecoded) OnCellDecoded(thumbnail);
    };
    FTickets[thumbnail] = 0;
    const int ticket =
        FDecodes->Add(int(engine::DecodePriority::Cell), job, wanted, done, std::move(wrapper));
    if (FDecodes->Pending(ticket))
        FTickets[thumbnail] = ticket;
    else
        FTickets.erase(thumbnail);
}

void TThumbnailList::DropUnseen(bool all) {
    // Dropped now rather than when their turn comes: a waiting decode holds its picture's bytes,
    // and a fast scroll through thousands of rows would queue thousands of them.
    if (!FDecodes || FDropping) return;
    // Asking where a row lies runs a relayout that Qt has put off, which may move the scroll bar
    // and bring us back here: the rows are judged on a copy, once the layout has been done.
    FDropping = true;
    executeDelayedItemsLayout();
    std::vector<std::pair<const TThumbnail*, int>> waiting;
    for (const auto& [thumbnail, ticket] : FTickets)
        if (!FDecodes->Started(ticket)) waiting.emplace_back(thumbnail, ticket);
    for (const auto& [thumbnail, ticket] : waiting) {
        if (!all && RowInView(thumbnail)) continue;
        FDecodes->Cancel(ticket);
        auto i = FTickets.find(thumbnail);
        if (i != FTickets.end() && i->second == ticket) FTickets.erase(i);
    }
    FDropping = false;
}

void TThumbnailList::hideEvent(QHideEvent* e) {
    DropUnseen(true); // no cell can be seen any more
    TCustomListBox::hideEvent(e);
}

void TThumbnailList::scrollContentsBy(int dx, int dy) {
    TCustomListBox::scrollContentsBy(dx, dy);
    DropUnseen(false);
}

void TThumbnailList::Loaded() {
    FLoading = false;
    SyncItems();
}

void TThumbnailList::SyncItems() {
    if (FLoading || FDestroying) return;
    SetCount(FThumbnails->ItemCount());
    if (FOrientation == toHorizontal) SetColumns(FThumbnails->Count());
    SetThumbnailSize(FThumbnailSize);
    RepaintAll();
}

int TThumbnailList::HorizontalRowHeight() const {
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return height() - scrollBar - 4 * border;
}

void TThumbnailList::SetThumbnailSize(int size) {
    FThumbnailSize = size;
    if (FOrientation == toVertical) {
        SetItemHeight(size);
        if (Columns() > 0) SetColumnWidth(size);
    } else {
        SetItemHeight(HorizontalRowHeight());
        SetColumns(FThumbnails->Count());
        SetColumnWidth(size);
    }
}

void TThumbnailList::SetOrientation(TThumbnailOrientation orientation) {
    if (orientation == FOrientation) return;
    FOrientation = orientation;
    SetThumbnailSize(FThumbnailSize);
    RepaintAll();
}

void TThumbnailList::SetShowCaption(bool on) {
    if (on == FShowCaption) return;
    FShowCaption = on;
    RepaintAll();
}

void TThumbnailList::SetShowSelection(bool on) {
    if (on == FShowSelection) return;
    FShowSelection = on;
    RepaintAll();
}

void TThumbnailList::Resized() {
    // A grid's column count follows the width.
    if (Columns() > 0 && FOrientation == toVertical && FThumbnailSize > 0) {
        const int n = width() / FThumbnailSize;
        if (n > 0 && n != Columns()) SetColumns(n);
    }
    if (FOrientation == toHorizontal) {
        if (FThumbnailSize > 0) SetColumnWidth(FThumbnailSize);
        if (!FLoading) SetItemHeight(HorizontalRowHeight());
    } else {
        RepaintAll();
    }
}

QRect TThumbnailList::FitRect(int fw, int fh, const QRect& area) {
    const int W = area.width(), H = area.height();
    const double rx = double(fw) / W, ry = double(fh) / H;
    int width = fw, height = fh;
    if (rx > 1 || ry > 1) {
        if (rx > ry) {
            width = W;
            height = int(fh / rx);
        } else {
            height = H;
            width = int(fw / ry);
        }
    }
    return QRect(area.left() + (W - width) / 2, area.top() + (H - height) / 2, width, height);
}

void TThumbnailList::DrawItem(QPainter& p, int index, const QRect& rect, unsigned state) {
    if (index < 0) return; // an empty list taking the focus draws nothing
    // Without colours of its own the list has the system's window colours.
    QColor fill = Color().isValid() ? Color() : palette().color(QPalette::Base);
    QColor text = FontColor().isValid() ? FontColor() : palette().color(QPalette::Text);
    if ((state & toolkit::odSelected) && FShowSelection) {
        fill = palette().color(QPalette::Highlight);
        text = palette().color(QPalette::HighlightedText);
    }

    // The cell and its 2-pixel frame, on the edges of the row rectangle.
    const int left = rect.left(), top = rect.top(), right = rect.left() + rect.width(),
              bottom = rect.top() + rect.height();
    p.fillRect(rect, fill);
    p.setPen(QPen(fill, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const QPoint frame[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    p.drawPolyline(frame, 5);

    QRect inner = rect.adjusted(2, 2, -2, -2);
    if (index < FThumbnails->Count()) {
        TThumbnail* thumb = FThumbnails->Items(index);
        TIPicture* graphic = thumb->Picture();
        // Loading the thumbnail's own picture announces it, which repaints the list once; later
        // paints find it loaded and never read the file again.
        if (Buffered && graphic->Empty() && !thumb->Filename().empty() && thumb->Source() == tsFile)
            graphic->LoadFromFile(thumb->Filename());
        if (graphic->Empty() && FDecodes) CellUndecodable(*FDecodes, *graphic);
        if (FShowCaption) {
            const QFontMetrics fm(font());
            const QString caption =
                fm.elidedText(toolkit::controlsAsSpaces(toolkit::toQString(thumb->Caption())), Qt::ElideRight,
                              std::max(0, inner.width()));
            p.setFont(font());
            p.setPen(text);
            p.drawText(inner, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, caption);
            inner.setBottom(inner.bottom() - fm.height());
        }
        if (inner.width() > 0 && inner.height() > 0) {
            // Never decoded here: the cell shows its picture once the workers have made it.
            engine::DecodeJob wanted;
            if (!graphic->DrawKept(p, FitRect(graphic->LogicalWidth(), graphic->LogicalHeight(), inner),
                                   &wanted) &&
                !wanted.IsNull())
                RequestDecode(thumb, wanted, CellThroughCache(*graphic));
        }
    }

    if (state & toolkit::odFocused) {
        // The dotted focus rectangle, inverting what lies beneath so that it shows on any colour.
        p.save();
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
        p.restore();
    }
}
