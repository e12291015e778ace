// An INI file of any content: every section and key read back in every type, then read by the
// window as a source. The same bytes lie as a.ini and b.ini, so an import of "a.ini" or "b.ini"
// points at the file itself or at its twin, and one of "missing.ini" at nothing.
#include "FuzzSupport.h"
#include "MainU.h"
#include "toolkit/IniFile.h"

#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

QTemporaryDir* folder;

std::string inFolder(const char* name) {
    return folder->path().toStdString() + "/" + name;
}

void write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startQt(argc, argv);
    folder = new QTemporaryDir; // lives for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string a = inFolder("a.ini");
    write(a, data, size);
    write(inFolder("b.ini"), data, size);

    const toolkit::TIniFile ini(a);
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(section)) {
            volatile size_t n = ini.ReadString(section, key, "-").size();
            volatile int i = ini.ReadInteger(section, key, -1);
            volatile bool b = ini.ReadBool(section, key, false) || ini.ValueExists(section, key);
            (void)n, (void)i, (void)b;
        }
    }

    TMF window({}, folder->path().toStdString() + "/");
    window.show();
    try {
        window.ReadIniFile(a);
    } catch (const Exception&) {
        // A folder that cannot be entered is the error a user is shown; nothing to find here.
    }
    return 0;
}
