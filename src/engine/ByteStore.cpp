#include "engine/ByteStore.h"

#include "Tunables.h"

#include <algorithm>

namespace engine {

namespace {

constexpr int64_t MB = int64_t(1) << 20;

} // namespace

// ---- TPictureBytes ----

TPictureBytes::TPictureBytes(TByteStore* store, QByteArray data, std::string path, toolkit::FileStamp stamp)
    : FStore(store), FPath(std::move(path)), FStamp(stamp), FSize(data.size()), FData(std::move(data)) {}

TPictureBytes::~TPictureBytes() {
    QByteArray freed; // freed once the lock is released
    std::lock_guard lock(FStore->FMutex);
    if (FHeld) {
        FStore->FHeld -= FSize;
        if (Rereadable()) FStore->FOrder.erase(FPlace);
    }
    freed = std::move(FData);
}

bool TPictureBytes::Held() const {
    std::lock_guard lock(FStore->FMutex);
    return FHeld;
}

bool TPictureBytes::Lost() const {
    std::lock_guard lock(FStore->FMutex);
    return FLost;
}

QByteArray TPictureBytes::Peek() {
    std::lock_guard lock(FStore->FMutex);
    if (!FHeld) return {};
    FStore->Touch(this);
    return FData;
}

QByteArray TPictureBytes::Fetch() {
    {
        std::lock_guard lock(FStore->FMutex);
        if (FHeld) {
            FStore->Touch(this);
            return FData;
        }
        if (FLost) return {};
    }
    // Read without the lock: other threads go on fetching meanwhile. A file whose stamp already
    // differs is not read at all.
    QByteArray data;
    bool same = toolkit::fileStamp(FPath) == FStamp;
    if (same) {
        try {
            toolkit::FileStamp read;
            // As much as was read at first: a file's unread rest stays unread.
            toolkit::ReadLimits limits;
            limits.Length = FSize;
            data = toolkit::readFileBytes(FPath, &read, limits);
            same = read == FStamp && data.size() == FSize;
        } catch (...) {
            same = false;
        }
    }
    std::list<QByteArray> freed;
    std::lock_guard lock(FStore->FMutex);
    if (FHeld) { // another thread read them meanwhile
        FStore->Touch(this);
        return FData;
    }
    if (!same) {
        FLost = true;
        return {};
    }
    FData = data;
    FHeld = true;
    FStore->FHeld += FSize;
    ++FStore->FReread;
    // The most recently used go last, but they go too when nothing else is left to let go:
    // the caller has its copy.
    FPlace = FStore->FOrder.insert(FStore->FOrder.end(), this);
    FStore->Trim(nullptr, freed);
    return data;
}

// ---- TBytePin ----

TBytePin::TBytePin(std::shared_ptr<TPictureBytes> bytes) : FBytes(std::move(bytes)) {
    if (!FBytes) return;
    std::lock_guard lock(FBytes->FStore->FMutex);
    ++FBytes->FPins;
}

TBytePin& TBytePin::operator=(TBytePin&& other) noexcept {
    if (this != &other) {
        Release();
        FBytes = std::move(other.FBytes);
    }
    return *this;
}

TBytePin::~TBytePin() {
    Release();
}

void TBytePin::Release() {
    if (!FBytes) return;
    std::list<QByteArray> freed;
    {
        TByteStore* store = FBytes->FStore;
        std::lock_guard lock(store->FMutex);
        // Held past the budget only because they were pinned: now they may go.
        if (--FBytes->FPins == 0) store->Trim(nullptr, freed);
    }
    FBytes.reset();
}

// ---- TByteStore ----

TByteStore& TByteStore::Instance() {
    // Never destroyed: pictures may outlive any static object's order of destruction.
    static TByteStore* store = new TByteStore(DefaultBudget());
    return *store;
}

int64_t TByteStore::DefaultBudget() {
    return ByteStoreBudgetMB * MB;
}

int64_t TByteStore::Budget() const {
    std::lock_guard lock(FMutex);
    return FBudget;
}

void TByteStore::SetBudget(int64_t bytes) {
    std::list<QByteArray> freed;
    std::lock_guard lock(FMutex);
    FBudget = std::max<int64_t>(0, bytes);
    Trim(nullptr, freed);
}

int64_t TByteStore::HeldBytes() const {
    std::lock_guard lock(FMutex);
    return FHeld;
}

int64_t TByteStore::LetGoCount() const {
    std::lock_guard lock(FMutex);
    return FLetGo;
}

int64_t TByteStore::RereadCount() const {
    std::lock_guard lock(FMutex);
    return FReread;
}

std::shared_ptr<TPictureBytes> TByteStore::Add(QByteArray data, const std::string& path,
                                               const toolkit::FileStamp& stamp) {
    return Hold(new TPictureBytes(this, std::move(data), path, stamp));
}

std::shared_ptr<TPictureBytes> TByteStore::Add(QByteArray data) {
    return Hold(new TPictureBytes(this, std::move(data), {}, {}));
}

std::shared_ptr<TPictureBytes> TByteStore::Hold(TPictureBytes* bytes) {
    std::shared_ptr<TPictureBytes> shared(bytes);
    std::list<QByteArray> freed;
    std::lock_guard lock(FMutex);
    FHeld += bytes->FSize;
    if (bytes->Rereadable()) {
        bytes->FPlace = FOrder.insert(FOrder.end(), bytes);
        Trim(bytes, freed);
    }
    return shared;
}

void TByteStore::Touch(TPictureBytes* bytes) {
    if (bytes->Rereadable()) FOrder.splice(FOrder.end(), FOrder, bytes->FPlace);
}

void TByteStore::Trim(const TPictureBytes* keep, std::list<QByteArray>& freed) {
    for (auto it = FOrder.begin(); FHeld > FBudget && it != FOrder.end();) {
        TPictureBytes* b = *it;
        if (b == keep || b->FPins > 0) {
            ++it;
            continue;
        }
        freed.push_back(std::move(b->FData));
        b->FData = QByteArray();
        b->FHeld = false;
        FHeld -= b->FSize;
        ++FLetGo;
        it = FOrder.erase(it);
    }
}

} // namespace engine
