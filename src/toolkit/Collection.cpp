/*
 * Items enter and leave their collection's list through their own constructor and destructor, so
 * nothing else here adds to or takes from it.
 */
#include "toolkit/Collection.h"

#include "toolkit/Exception.h"

#include <algorithm>

namespace toolkit {

void listIndexError(int index) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

TCollectionItem::TCollectionItem(TCollection* collection) : FCollection(collection) {
    if (FCollection) FCollection->FItems.push_back(this);
}

TCollectionItem::~TCollectionItem() {
    if (FCollection) std::erase(FCollection->FItems, this);
}

int TCollectionItem::Index() const {
    if (!FCollection) return -1;
    auto& items = FCollection->FItems;
    return int(std::find(items.begin(), items.end(), this) - items.begin());
}

TCollection::TCollection(ItemClass itemClass) : FItemClass(std::move(itemClass)) {}

TCollection::~TCollection() {
    Clear();
}

TCollectionItem* TCollection::GetItem(int index) const {
    if (index < 0 || index >= Count()) listIndexError(index);
    return FItems[size_t(index)];
}

void TCollection::Clear() {
    // Deleting an item runs its destructor, which erases it from FItems; that is what shortens the
    // list and ends the loop. Popping here as well would lose a second item undestroyed.
    while (!FItems.empty())
        delete FItems.back();
}

} // namespace toolkit
