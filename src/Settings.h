#pragma once
// The texts and browsing settings that INI files set, each key declared once in SettingKeys():
// its section, name, the TSettings field it sets, how its value is read, its built-in value and a
// line of help. Reading (ReadSettings), the built-in values (TSettings()) and the usage text are all
// made from that table.
//
// To add a key: add its field to TSettings and one row to the table in Settings.cpp, in the place
// where it is to be read; then name it in the README's INI example (a test holds the two alike).
//
// [Alias] and [Import] are lists of paths, not keys: the window reads them (TMF::ReadIniFile).
// Nothing here needs a window or touches anything beyond the TSettings given; one thread at a time
// per TSettings.
#include "toolkit/IniFile.h"

#include <span>
#include <string>
#include <variant>
#include <vector>

// Texts are bytes as the INI file holds them (UTF-8 or Windows-1252). Every field holds its key's
// built-in value from the start: the constructor takes them from the table.
struct TSettings {
    TSettings();

    // [Texts]
    std::string Preparation;
    std::string Start;
    std::string Loading;
    std::string StillLoads;
    std::string BrowsingFinished;
    std::string ManualBrowsing;
    std::string BrowsingSpeed;
    std::string Zoom;
    // [Browsing]
    int Preloaded{};
    int StartingSpeed{};
    bool AlwaysList{};
    int MoveDelta{};
    int PictureMemory{};
    bool ThumbnailCache{};
    std::vector<std::string> Extensions; // lower case, without dots
    bool Subfolders{};
    bool Shuffle{};

    bool operator==(const TSettings&) const = default;
};

// The kinds of value, each with its field and its built-in value. A value that cannot be read as
// its kind keeps the setting's current value; a key that is missing does as well.

// The value as written (blanks around it and one pair of quotes dropped); an empty value is a value.
struct TTextSetting {
    std::string TSettings::*Field;
    std::string BuiltIn;
};
// Decimal, or hexadecimal after "$", "x" or "0x", with an optional sign; then limited to Min..Max,
// a range that every integer key has: a value beyond it is taken as the nearest end, as a speed
// beyond 10 is 10, so that no value can carry the arithmetic that uses it past an int's range.
struct TIntegerSetting {
    int TSettings::*Field;
    int BuiltIn;
    int Min;
    int Max;
};
// An integer as above: 0 is false, any other true.
struct TBooleanSetting {
    bool TSettings::*Field;
    bool BuiltIn;
};
// An integer as above, in megabytes; a negative one keeps the current value, one above Max is Max.
struct TMegabytesSetting {
    int TSettings::*Field;
    int BuiltIn;
    int Max;
};

// File name extensions separated by ";": blanks around each, and dots or a "*." in front of it, are
// dropped; letter case does not count. "mp3" and "ini" are left out (music and settings files stay
// what they are), and so is an entry with a dot inside, which no extension can match. A list left
// with no extension keeps the current value.
struct TExtensionsSetting {
    std::vector<std::string> TSettings::*Field;
    std::vector<std::string> BuiltIn;
};

struct TSettingKey {
    const char* Section;
    const char* Key;
    std::variant<TTextSetting, TIntegerSetting, TBooleanSetting, TMegabytesSetting, TExtensionsSetting> Value;
    const char* Help; // one line, for the usage text
};

// Every key, in the order ReadSettings reads them.
std::span<const TSettingKey> SettingKeys();

// The key's value in `settings` as an INI file would write it ("5", "0", "browsing preparation").
std::string SettingText(const TSettingKey& key, const TSettings& settings);

// The extensions of a TExtensionsSetting's value, as it keeps them; empty when there are none.
std::vector<std::string> ParseExtensions(const std::string& value);

// Sets every key that `ini` holds, in the table's order; what it does not hold keeps its value.
void ReadSettings(const toolkit::TIniFile& ini, TSettings& settings);
