#include "toolkit/ListBox.h"

#include "toolkit/Application.h"
#include "toolkit/Text.h"

#include <QAbstractListModel>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

namespace toolkit {

class RowModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void setRows(int n) {
        n = std::max(0, n);
        if (n > rows) {
            beginInsertRows({}, rows, n - 1);
            rows = n;
            endInsertRows();
        } else if (n < rows) {
            beginRemoveRows({}, n, rows - 1);
            rows = n;
            endRemoveRows();
        }
    }
    int rows = 0;
};

class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(TCustomListBox* box) : QStyledItemDelegate(box), box(box) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        unsigned state = 0;
        if (option.state & QStyle::State_Selected) state |= odSelected;
        if ((option.state & QStyle::State_HasFocus) && box->hasFocus()) state |= odFocused;
        p->save();
        box->DrawItem(*p, index.row(), option.rect, state);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {box->FColumns > 0 ? box->FColumnWidth : box->viewport()->width(), box->FItemHeight};
    }

private:
    TCustomListBox* box;
};

TCustomListBox::TCustomListBox(QWidget* parent)
    : QListView(parent), TControl(this), FModel(new RowModel(this)) {
    setModel(FModel);
    setItemDelegate(new RowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMouseTracking(false);
    setFlow(QListView::TopToBottom);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
}

TCustomListBox::~TCustomListBox() = default;

int TCustomListBox::Count() const {
    return FModel->rows;
}

void TCustomListBox::SetCount(int rows) {
    // Removing the selected row moves the current row; that is no click of the user's.
    const bool wasSetting = FSettingIndex;
    FSettingIndex = true;
    FModel->setRows(rows);
    // Laid out now, not at the view's next timer: a paint in between draws the list blank, its
    // scroll bar where the rows are not yet.
    executeDelayedItemsLayout();
    FSettingIndex = wasSetting;
}

int TCustomListBox::ItemIndex() const {
    QModelIndex i = currentIndex();
    return i.isValid() && selectionModel()->isSelected(i) ? i.row() : -1;
}

void TCustomListBox::SetItemIndex(int index) {
    FSettingIndex = true;
    if (index < 0 || index >= Count()) {
        selectionModel()->clear();
        setCurrentIndex(QModelIndex());
    } else {
        QModelIndex i = FModel->index(index);
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        scrollTo(i);
    }
    FSettingIndex = false;
}

void TCustomListBox::SetItemHeight(int h) {
    if (h <= 0 || h == FItemHeight) return;
    FItemHeight = h;
    Relayout();
}

void TCustomListBox::SetColumns(int columns) {
    columns = std::max(0, columns);
    if (columns == FColumns) return;
    FColumns = columns;
    setWrapping(columns > 0);
    if (columns > 0) FColumnWidth = std::max(1, viewport()->width() / columns);
    Relayout();
}

void TCustomListBox::SetColumnWidth(int width) {
    width = std::max(0, width);
    if (width == FColumnWidth) return;
    FColumnWidth = width;
    if (FColumns > 0) Relayout();
}

void TCustomListBox::Relayout() {
    if (FLayoutDeferred)
        FLayoutWanted = true;
    else
        doItemsLayout();
}

void TCustomListBox::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    // The rules below may set a width and then another; only the end result is laid out, once,
    // for a layout that shows or hides a scroll bar resizes the viewport and comes back here.
    FLayoutDeferred = true;
    FLayoutWanted = false;
    if (FColumns > 0)
        SetColumnWidth(std::max(1, viewport()->width() / FColumns));
    else if (viewport()->width() != FLaidOutWidth)
        FLayoutWanted = true; // rows follow the width
    Resized();
    FLayoutDeferred = false;
    FLaidOutWidth = viewport()->width();
    if (FLayoutWanted) doItemsLayout();
}

void TCustomListBox::SetBorder(bool on) {
    setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
}

QRect TCustomListBox::ItemRect(int index) const {
    return visualRect(FModel->index(index));
}

void TCustomListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (FSettingIndex || !current.isValid()) return;
    FSelectionMovedByPress = true;
    // A press or a drag makes the row current before it selects it; its click comes once the row
    // is selected.
    if (!FPointing) Click();
}

QItemSelectionModel::SelectionFlags TCustomListBox::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    // A click below the last row, or a Ctrl+click on the selected one, would leave no row selected.
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    return command & QItemSelectionModel::Deselect ? QItemSelectionModel::NoUpdate : command;
}

void TCustomListBox::mousePressEvent(QMouseEvent* e) {
    FSelectionMovedByPress = false;
    FPointing = true;
    QListView::mousePressEvent(e);
    FPointing = false;
    if (FSelectionMovedByPress) Click();
}

void TCustomListBox::mouseMoveEvent(QMouseEvent* e) {
    const QModelIndex before = currentIndex();
    FPointing = true;
    QListView::mouseMoveEvent(e);
    FPointing = false;
    if (currentIndex() != before && currentIndex().isValid()) Click();
}

void TCustomListBox::mouseReleaseEvent(QMouseEvent* e) {
    QListView::mouseReleaseEvent(e);
    // A click on the row that is already selected still counts as the user's click.
    if (e->button() == Qt::LeftButton && !FSelectionMovedByPress &&
        indexAt(e->position().toPoint()).isValid())
        Click();
    FSelectionMovedByPress = false;
}

void TCustomListBox::ColorChanged() {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Color());
    pal.setColor(QPalette::Window, Color());
    setPalette(pal);
}

TListBox::TListBox(QWidget* parent) : TCustomListBox(parent) {}

void TListBox::SetAcceptFiles(bool on) {
    FAcceptFiles = on;
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DropOnly : QAbstractItemView::NoDragDrop);
}

namespace {

// The local paths of a drop as bytes. The URI list carries them percent-encoded, so a name that is
// not valid UTF-8 arrives intact; QUrl would turn its odd bytes into replacement characters.
std::vector<std::string> droppedPaths(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime) return paths;
    const QByteArray list = mime->data(QStringLiteral("text/uri-list"));
    if (!list.isEmpty()) {
        for (QByteArray line : list.split('\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith('#') || !line.toLower().startsWith("file:")) continue;
            QByteArray rest = line.mid(5);
            if (rest.startsWith("//")) {
                rest = rest.mid(2);
                const qsizetype slash = rest.indexOf('/');
                if (slash < 0) continue;
                rest = rest.mid(slash); // drop the host ("" or "localhost")
            }
            paths.push_back(QByteArray::fromPercentEncoding(rest).toStdString());
        }
        return paths;
    }
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    return paths;
}

} // namespace

void TListBox::dragEnterEvent(QDragEnterEvent* e) {
    if (FAcceptFiles && !droppedPaths(e->mimeData()).empty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TListBox::dragMoveEvent(QDragMoveEvent* e) {
    if (FAcceptFiles)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TListBox::dropEvent(QDropEvent* e) {
    if (!FAcceptFiles) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    const std::vector<std::string> paths = droppedPaths(e->mimeData());
    // One drop is one event: an error raised by one path ends the drop there.
    if (OnDropFiles) dispatch([&] { OnDropFiles(paths); });
}

void TListBox::AddItem(const std::string& text) {
    FItems.push_back(text);
    SetCount(int(FItems.size()));
}

void TListBox::DrawItem(QPainter& p, int index, const QRect& rect, unsigned state) {
    const bool selected = state & odSelected;
    p.fillRect(rect, selected ? palette().color(QPalette::Highlight) : Color());
    if (index < 0 || index >= int(FItems.size())) return;
    p.setFont(font());
    p.setPen(selected ? palette().color(QPalette::HighlightedText) : FontColor());
    p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               toQString(FItems[size_t(index)]));
}

} // namespace toolkit
