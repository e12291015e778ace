#pragma once
// What every fuzz target needs before its first input: an offscreen Qt application, so that image
// readers, painters and widgets work as they do in the program.
#include <QApplication>
#include <QByteArray>

inline void startQt(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps the references; the application lives for the whole run.
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
}
