#pragma once
// Checks for members that may be touched from one thread only (docs/ARCHITECTURE.md tells which).
// They are on in every build: one comparison each, and a breach ends the program there and then,
// naming the place, instead of corrupting state that another thread reads later.
#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace toolkit {

// Called on the thread that `owner` lives on.
inline void assertThreadOf(const QObject* owner, const char* where) {
    if (QThread::currentThread() != owner->thread()) qFatal("%s: called off its object's thread", where);
}

// Called on the window's thread (the application's main thread). Without an application object
// there is no window and nothing else running, so nothing to check.
inline void assertWindowThread(const char* where) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) qFatal("%s: called off the window's thread", where);
}

} // namespace toolkit
