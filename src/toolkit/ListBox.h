#pragma once
// An owner-drawn list with rows of one fixed height. The rows carry no data of their own: a
// subclass draws row i in DrawItem. Writing ItemIndex selects without firing OnClick; the user's
// selection (mouse or keys) fires it. With Columns above 0 the rows flow top to bottom and on into
// the next column, ColumnWidth wide, and the list scrolls sideways.
#include "toolkit/Controls.h"

#include <QListView>
#include <functional>
#include <string>
#include <vector>

namespace toolkit {

class RowModel;

// Row states handed to DrawItem.
enum OwnerDrawState : unsigned { odSelected = 0x0001, odFocused = 0x0010 };

class TCustomListBox : public QListView, public TControl {
public:
    explicit TCustomListBox(QWidget* parent);
    ~TCustomListBox() override;

    int Count() const;
    void SetCount(int rows); // rows are added or removed at the end
    int ItemIndex() const;
    void SetItemIndex(int index); // -1 selects nothing
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int h); // taken only when above 0 and different
    int Columns() const { return FColumns; }
    // 0: one column as wide as the list. Above 0: the column width becomes the client width
    // divided by `columns`, as it does again after every resize.
    void SetColumns(int columns);
    int ColumnWidth() const { return FColumnWidth; }
    void SetColumnWidth(int width); // used while Columns is above 0
    void SetBorder(bool on);
    bool Focused() const { return hasFocus(); }
    void SetFocus() { setFocus(Qt::OtherFocusReason); }
    QRect ItemRect(int index) const;

    // Draws row `index` into `rect` of the painter; `state` holds OwnerDrawState bits.
    virtual void DrawItem(QPainter& painter, int index, const QRect& rect, unsigned state) = 0;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void RepaintAll() { viewport()->update(); }
    void ColorChanged() override;
    void resizeEvent(QResizeEvent* e) override;
    // A subclass's own rules for a new size, run after the list's own.
    virtual void Resized() {}

private:
    friend class RowDelegate;
    RowModel* FModel;
    int FItemHeight = 16;
    int FColumns = 0;
    int FColumnWidth = 0;
    int FLaidOutWidth = -1;
    bool FLayoutDeferred = false;
    bool FLayoutWanted = false;
    void Relayout();
    bool FSettingIndex = false;
    bool FSelectionMovedByPress = false;
    bool FPointing = false; // inside the list's own handling of a press or a drag
};

// A list of text rows (the source list), which can take files dropped from the desktop.
class TListBox : public TCustomListBox {
public:
    explicit TListBox(QWidget* parent);

    // While on, a drop of local files hands their byte paths, in the desktop's order, to OnDropFiles.
    bool AcceptFiles() const { return FAcceptFiles; }
    void SetAcceptFiles(bool on);
    std::function<void(const std::vector<std::string>&)> OnDropFiles;

    const std::vector<std::string>& Items() const { return FItems; }
    void AddItem(const std::string& text);
    void DrawItem(QPainter& painter, int index, const QRect& rect, unsigned state) override;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    std::vector<std::string> FItems;
    bool FAcceptFiles = false;
};

} // namespace toolkit
