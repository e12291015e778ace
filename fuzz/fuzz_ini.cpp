// An INI file of any content: parsed, every section and key read back as text, integer and Boolean,
// then every setting the viewer knows read from it as the viewer reads it, with no window.
#include "FuzzSupport.h"
#include "Settings.h"
#include "toolkit/IniFile.h"

#include <cstdint>
#include <string>

namespace {

std::string file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    file = temporaryFile("settings.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeFile(file, data, size);
    const toolkit::TIniFile ini(file);
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(section)) {
            volatile size_t n = ini.ReadString(section, key, "-").size();
            volatile int i = ini.ReadInteger(section, key, -1);
            volatile bool b = ini.ReadBool(section, key, false) || ini.ValueExists(section, key);
            (void)n, (void)i, (void)b;
        }
    }
    TSettings settings;
    ReadSettings(ini, settings);
    for (const TSettingKey& key : SettingKeys()) {
        volatile size_t n = SettingText(key, settings).size();
        (void)n;
    }
    return 0;
}
