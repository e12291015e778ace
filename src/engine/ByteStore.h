#pragma once
// The bytes of the picture files, held in memory behind one budget that all pictures share. Past
// the budget the bytes used least recently are let go, and read again from their file when they
// are needed; a file that is no longer the one that was loaded is not read back. Pinned bytes
// (the shown picture, the ones decoded ahead, the one being loaded) are never let go.
//
// Safe to use from any thread: a worker that decodes ahead may fetch bytes while the window's
// thread lets others go. What a fetch returns is the caller's own reference-counted copy, so bytes
// let go meanwhile are freed only when the last such copy goes.
#include "toolkit/Files.h"

#include <QByteArray>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

class TByteStore;

// One file's bytes as loaded; shared by the pictures copied from one another.
class TPictureBytes {
public:
    ~TPictureBytes();
    TPictureBytes(const TPictureBytes&) = delete;
    TPictureBytes& operator=(const TPictureBytes&) = delete;

    // The bytes: at once while they are held, else read again from the file and held again. Empty
    // when they were let go and the file is not the one loaded any more (changed, removed,
    // unreadable); the bytes are then lost for good.
    QByteArray Fetch();
    // The bytes if they are held now, else empty; never reads.
    QByteArray Peek();
    bool Held() const;
    bool Lost() const;
    int64_t Size() const { return FSize; }
    // Bytes that came from a file can be let go; others (from a stream) are held for their life.
    bool Rereadable() const { return !FPath.empty(); }
    // The file the bytes were read from (absolute; empty for none) and its stamp then.
    const std::string& Path() const { return FPath; }
    const toolkit::FileStamp& Stamp() const { return FStamp; }

private:
    friend class TByteStore;
    friend class TBytePin;
    TPictureBytes(TByteStore* store, QByteArray data, std::string path, toolkit::FileStamp stamp);

    TByteStore* const FStore;
    const std::string FPath; // absolute; empty when there is no file to read again
    const toolkit::FileStamp FStamp;
    const int64_t FSize;
    // Guarded by the store's mutex:
    QByteArray FData;
    bool FHeld = true;
    bool FLost = false;
    int FPins = 0;
    std::list<TPictureBytes*>::iterator FPlace; // in the store's order of use, while held
};

// Keeps a picture's bytes from being let go while it lives. Bytes let go before the pin was taken
// are held again at their next fetch.
class TBytePin {
public:
    TBytePin() = default;
    explicit TBytePin(std::shared_ptr<TPictureBytes> bytes);
    TBytePin(TBytePin&& other) noexcept = default;
    TBytePin& operator=(TBytePin&& other) noexcept;
    ~TBytePin();
    const TPictureBytes* Bytes() const { return FBytes.get(); }

private:
    void Release();
    std::shared_ptr<TPictureBytes> FBytes;
};

class TByteStore {
public:
    // The one store of the process.
    static TByteStore& Instance();
    // ByteStoreBudgetMB (Tunables.h); the PictureMemory setting replaces it.
    static int64_t DefaultBudget();

    int64_t Budget() const;
    // A smaller budget lets go at once of what no longer fits.
    void SetBudget(int64_t bytes);
    // Bytes held now, pinned and unpinned alike.
    int64_t HeldBytes() const;
    // Counters since the process began: bytes let go, and read again.
    int64_t LetGoCount() const;
    int64_t RereadCount() const;

    // Bytes read from the file at `path`, which had `stamp`: read again from there once let go.
    // Holding them may let go of others, never of these.
    std::shared_ptr<TPictureBytes> Add(QByteArray data, const std::string& path,
                                       const toolkit::FileStamp& stamp);
    // Bytes with no file to read them again from: held for their whole life.
    std::shared_ptr<TPictureBytes> Add(QByteArray data);

private:
    friend class TPictureBytes;
    friend class TBytePin;
    explicit TByteStore(int64_t budget) : FBudget(budget) {}

    std::shared_ptr<TPictureBytes> Hold(TPictureBytes* bytes);
    // Lets go of the least recently used unpinned bytes, but `keep`, until the held bytes fit.
    // What is let go is moved into `freed`, to be freed once the lock is released.
    void Trim(const TPictureBytes* keep, std::list<QByteArray>& freed);
    void Touch(TPictureBytes* bytes);

    mutable std::mutex FMutex;
    std::list<TPictureBytes*> FOrder; // held bytes that can be let go; least recently used first
    int64_t FBudget;
    int64_t FHeld = 0;
    int64_t FLetGo = 0, FReread = 0;
};

} // namespace engine
