#include "StringQueues.h"

TSQueue::~TSQueue() {
    // The tail's link is never set, so stop at the tail rather than at a null link.
    while (Head) {
        TSQM* next = Head == Tail ? nullptr : Head->Next;
        delete Head;
        Head = next;
    }
}

void TSQueue::Push(const std::string& s) {
    auto* node = new TSQM;
    if (!Head) {
        Head = Tail = node;
    } else {
        Tail->Next = node;
        Tail = node;
    }
    node->S = s;
}

void TSQueue::Pop(std::string& s) {
    s = Head ? Head->S : std::string();
    if (!Head) return;
    if (Head == Tail) {
        delete Head;
        Head = Tail = nullptr;
    } else {
        TSQM* old = Head;
        Head = Head->Next;
        delete old;
    }
}

TSRoundel::~TSRoundel() {
    if (!First) return;
    Last->Next = nullptr; // open the ring, then free it as a chain
    for (TSQM* node = First; node;) {
        TSQM* next = node->Next;
        delete node;
        node = next;
    }
}

void TSRoundel::Add(const std::string& s) {
    auto* node = new TSQM;
    if (!First) {
        First = Last = Current = node;
        node->Next = node;
    } else {
        Last->Next = node;
        Last = node;
        node->Next = First;
    }
    node->S = s;
}

void TSRoundel::Next(std::string& s) {
    if (!Current) {
        s.clear();
        return;
    }
    s = Current->S;
    Current = Current->Next;
}
