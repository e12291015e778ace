#pragma once
// An ordered collection that owns its items. Items are made by the collection's item class (a
// factory given at construction) and join the collection in their constructor; destroying an
// item takes it out.
#include <functional>
#include <vector>

namespace toolkit {

class TCollection;

class TCollectionItem {
public:
    explicit TCollectionItem(TCollection* collection);
    virtual ~TCollectionItem();
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return FCollection; }
    int Index() const;

private:
    TCollection* FCollection;
};

class TCollection {
public:
    using ItemClass = std::function<TCollectionItem*(TCollection*)>;
    explicit TCollection(ItemClass itemClass);
    virtual ~TCollection();
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    int Count() const { return int(FItems.size()); }
    // Raises the list-index error outside 0 to Count - 1.
    TCollectionItem* GetItem(int index) const;
    // A new item of the item class, at the end.
    TCollectionItem* Add() { return FItemClass(this); }
    void Delete(int index) { delete GetItem(index); }
    // Destroys the items one by one, last first.
    void Clear();

private:
    friend class TCollectionItem;
    ItemClass FItemClass;
    std::vector<TCollectionItem*> FItems;
};

// The error for an index outside a list's range.
[[noreturn]] void listIndexError(int index);

} // namespace toolkit
