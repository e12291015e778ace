#pragma once
// The thumbnail strip: TThumbnail (a picture with its file, caption and a free number),
// TThumbnails (the collection that keeps its list control in step with it) and TThumbnailList
// (the owner-drawn list whose rows are the thumbnails).
#include "Picture.h"
#include "engine/DecodeQueue.h"
#include "toolkit/Collection.h"
#include "toolkit/ListBox.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

enum TThumbnailSource : uint8_t { tsPicture, tsFile };
enum TThumbnailOrientation : uint8_t { toVertical, toHorizontal };

class TThumbnailList;
class TThumbnails;

class TThumbnail : public toolkit::TCollectionItem {
public:
    // Joins `collection`, which must be a TThumbnails (else the invalid-cast error).
    explicit TThumbnail(toolkit::TCollection* collection);
    ~TThumbnail() override;

    // Owned for the thumbnail's whole life; writing copies into it.
    TIPicture* Picture() const { return FPicture.get(); }
    void SetPicture(const TIPicture* picture);
    const std::string& Filename() const { return FFilename; }
    void SetFilename(const std::string& filename);
    TThumbnailSource Source() const { return FSource; }
    void SetSource(TThumbnailSource source) { FSource = source; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    void Changed();

private:
    TThumbnails* Thumbnails() const;

    std::unique_ptr<TIPicture> FPicture;
    std::string FFilename;
    TThumbnailSource FSource = tsPicture;
    std::string FCaption;
    int FTag = 0;
};

class TThumbnails : public toolkit::TCollection {
public:
    explicit TThumbnails(TThumbnailList* owner);
    ~TThumbnails() override;

    TThumbnail* Add() { return static_cast<TThumbnail*>(TCollection::Add()); }
    // Raises the list-index error outside 0 to Count - 1.
    TThumbnail* Items(int index) const { return static_cast<TThumbnail*>(GetItem(index)); }
    TThumbnailList* GetOwner() const { return FOwner; }

    // The live thumbnails, as the list is to show them: a thumbnail being destroyed has already
    // counted itself out.
    int ItemCount() const { return FItemCount; }

    void ItemAdded();
    void ItemRemoved();
    void Changed();

private:
    TThumbnailList* FOwner;
    int FItemCount = 0;
};

class TThumbnailList : public toolkit::TCustomListBox {
public:
    // `decodes` is the queue in which the cells' pictures are decoded: the window's, which may go
    // before the strip or after it. Without one the cells are drawn without their pictures.
    explicit TThumbnailList(QWidget* parent, engine::DecodeQueue* decodes = nullptr);
    ~TThumbnailList() override;

    TThumbnails* Thumbnails() const { return FThumbnails.get(); }

    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool on);
    bool ShowSelection() const { return FShowSelection; }
    void SetShowSelection(bool on);
    TThumbnailOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TThumbnailOrientation orientation);
    // Cell size along the strip: row height when vertical, column width when horizontal.
    int ThumbnailSize() const { return FThumbnailSize; }
    void SetThumbnailSize(int size);
    // Load a file-based thumbnail's picture when it is first drawn, and keep it.
    bool Buffered = true;

    // While loading (stored settings being applied) the rows are left alone; Loaded ends it.
    void BeginLoading() { FLoading = true; }
    void Loaded();
    bool Loading() const { return FLoading; }

    // Rows := ItemCount of the thumbnails, cell size applied again, whole control repainted.
    void SyncItems();

    void DrawItem(QPainter& painter, int index, const QRect& rect, unsigned state) override;

    // Where a picture of logical size fw x fh is drawn inside the cell area `area`: scaled down
    // to fit with its proportions, never enlarged, centred. Unlike the picture area's fit
    // (toolkit::fitPicture, which enlarges a small picture to fill the window), a cell shows a
    // picture smaller than itself at its own size, not blurred up to the cell. Zoom's is a third
    // (ZoomImage, Zooming.h), which sizes the control rather than a rectangle inside it.
    static QRect FitRect(int fw, int fh, const QRect& area);

    // The queue that decodes the cells' pictures, at DecodePriority::Cell; null once it has gone. A
    // cell whose bitmap is not ready is drawn without its picture and again when the bitmap arrives.
    engine::DecodeQueue* Decodes() const { return FDecodes.data(); }
    // A cell's bitmap has arrived (it is its picture's decoder's kept bitmap now).
    std::function<void(TThumbnail* thumbnail)> OnCellDecoded;

    // A thumbnail is going: its decode, waiting or running, is forgotten.
    void ThumbnailGone(const TThumbnail* thumbnail);

protected:
    void Resized() override;
    void hideEvent(QHideEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int HorizontalRowHeight() const;
    // `wrapper` (may be empty) goes around the job on the worker (DecodeWrapper).
    void RequestDecode(TThumbnail* thumbnail, const engine::DecodeJob& job, engine::DecodeWrapper wrapper);
    bool RowInView(const TThumbnail* thumbnail) const;
    // Drops the decodes waiting for cells out of view (all of them when `all`); those running finish.
    void DropUnseen(bool all);

    std::unique_ptr<TThumbnails> FThumbnails;
    bool FShowCaption = true;
    TThumbnailOrientation FOrientation = toVertical;
    int FThumbnailSize = 64;
    bool FShowSelection = false;
    bool FLoading = false;
    bool FDestroying = false;
    bool FDropping = false;                    // inside DropUnseen
    QPointer<engine::DecodeQueue> FDecodes;    // the window's: null once it has gone
    std::map<const TThumbnail*, int> FTickets; // the decode each cell waits for
};
