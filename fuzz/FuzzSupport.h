#pragma once
// What the fuzz targets share: an offscreen Qt application, so that image readers, painters and
// widgets work as they do in the program; files to hand each input to code that reads files.
#include <QApplication>
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

inline void startQt(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's warnings about broken files, one or more per input, would fill the log and cost a write
    // each; a fatal message still ends the process after the handler.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Qt keeps the references; the application lives for the whole run.
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
}

// A file of this process named `name`, written again for each input: in memory where the system
// has a folder there, and removed when the process ends.
inline std::string temporaryFile(const std::string& name) {
    static std::vector<std::string> files;
    static const bool removed = std::atexit([] {
                                    for (const std::string& f : files)
                                        unlink(f.c_str());
                                }) == 0;
    (void)removed;
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) folder = tmp;
    files.push_back(folder + "/sorvel-fuzz-" + std::to_string(getpid()) + "-" + name);
    return files.back();
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}
