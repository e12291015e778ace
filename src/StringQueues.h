#pragma once
// Two small containers of byte strings on one singly linked node: a FIFO queue (the picture queue)
// and a ring that hands its strings out in turn for ever (the music ring). Every operation is O(1).
#include <string>

struct TSQM {
    std::string S;
    TSQM* Next = nullptr;
};

class TSQueue {
public:
    TSQueue() = default;
    ~TSQueue();
    TSQueue(const TSQueue&) = delete;
    TSQueue& operator=(const TSQueue&) = delete;

    void Push(const std::string& s);
    // The oldest string; the empty string when the queue is empty.
    void Pop(std::string& s);
    std::string Pop() {
        std::string s;
        Pop(s);
        return s;
    }
    bool IsEmpty() const { return Head == nullptr; }

private:
    TSQM* Head = nullptr;
    TSQM* Tail = nullptr;
};

class TSRoundel {
public:
    TSRoundel() = default;
    ~TSRoundel();
    TSRoundel(const TSRoundel&) = delete;
    TSRoundel& operator=(const TSRoundel&) = delete;

    // Puts s after the string added last; moves the cursor only when the ring was empty.
    void Add(const std::string& s);
    // The string at the cursor, then the cursor moves on; the empty string when the ring is empty.
    void Next(std::string& s);
    std::string Next() {
        std::string s;
        Next(s);
        return s;
    }
    bool IsEmpty() const { return First == nullptr; }

private:
    TSQM* First = nullptr;
    TSQM* Last = nullptr;
    TSQM* Current = nullptr;
};
