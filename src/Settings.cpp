// The table of INI keys, and the reading of an INI file's keys through it.
#include "Settings.h"

#include "engine/ByteStore.h"

#include <algorithm>
#include <array>

namespace {

// Joins several lambdas into one callable for std::visit, which picks by the type of the
// alternative held. A lambda naming that exact type is preferred to a generic `auto` one, so a
// generic lambda can serve as the catch-all.
template <class... F> struct Overloaded : F... { using F::operator()...; };
// Spelled out for compilers without C++20's deduction for aggregates (clang before 17).
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

// The constructor, SettingText and ReadSettings all walk this table, so a field of TSettings
// without an entry here gets no built-in value from the constructor and is never read from an INI
// file. The entries hold member pointers rather than a TSettings, so building the table does not
// call the constructor that depends on it.
std::span<const TSettingKey> SettingKeys() {
    using S = TSettings;
    // Made on first use: PictureMemory's built-in value is the byte store's.
    static const std::array keys{
        TSettingKey{"Texts", "Preparation", TTextSetting{&S::Preparation, "browsing preparation"},
                    "strip B on the preparation screen"},
        TSettingKey{"Texts", "Start", TTextSetting{&S::Start, "start browsing"}, "the start button"},
        TSettingKey{"Texts", "Loading", TTextSetting{&S::Loading, "loading images"},
                    "strip B while the first pictures load"},
        TSettingKey{"Texts", "StillLoads", TTextSetting{&S::StillLoads, "still loading"},
                    "added to strip A while pictures wait to be loaded"},
        TSettingKey{"Texts", "BrowsingFinished", TTextSetting{&S::BrowsingFinished, "browsing finished"},
                    "strip B after a step past the last picture"},
        TSettingKey{"Texts", "ManualBrowsing", TTextSetting{&S::ManualBrowsing, "manual browsing"},
                    "strip A at speed 0"},
        TSettingKey{"Texts", "BrowsingSpeed", TTextSetting{&S::BrowsingSpeed, "browsing (speed %d)"},
                    "strip A at speeds 1 to 10; %d: the speed"},
        // The multiplication sign of Windows-1252.
        TSettingKey{"Texts", "Zoom", TTextSetting{&S::Zoom, "zoom \xD7%d"},
                    "strip A in zoom mode; %d: the factor"},
        TSettingKey{"Browsing", "Preloaded", TIntegerSetting{&S::Preloaded, 5, -1, 1000000},
                    "the show begins once more than this many pictures are loaded"},
        TSettingKey{"Browsing", "StartingSpeed", TIntegerSetting{&S::StartingSpeed, 3, 0, 10},
                    "0 = manual browsing, 1..10 = seconds per picture"},
        TSettingKey{"Browsing", "AlwaysList", TBooleanSetting{&S::AlwaysList, false},
                    "1 = stay on the preparation screen until \"start browsing\" is clicked"},
        // Beyond a million pixels a step crosses any picture at x128 on any screen; the bound keeps
        // every sum and negation of steps inside an int.
        TSettingKey{"Browsing", "MoveDelta", TIntegerSetting{&S::MoveDelta, 100, -1000000, 1000000},
                    "pan step in pixels in zoom mode"},
        // Past it, the files of the pictures used least recently are let go and read again when needed.
        TSettingKey{
            "Browsing", "PictureMemory",
            TMegabytesSetting{&S::PictureMemory, int(engine::TByteStore::DefaultBudget() >> 20), 1 << 20},
            "megabytes of picture files held in memory; those in use are always held (built in: 32)"},
        TSettingKey{"Browsing", "ThumbnailCache", TBooleanSetting{&S::ThumbnailCache, true},
                    "0 = the strip leaves the desktop's shared thumbnails (~/.cache/thumbnails) alone"},
        TSettingKey{"Browsing", "Extensions", TExtensionsSetting{&S::Extensions, {"jpg"}},
                    "picture files that folders and sources take, separated by ;"},
        TSettingKey{"Browsing", "Subfolders", TBooleanSetting{&S::Subfolders, false},
                    "1 = a folder takes the pictures of its subfolders as well"},
        TSettingKey{"Browsing", "Shuffle", TBooleanSetting{&S::Shuffle, false},
                    "1 = the show goes through the pictures in a random order"},
    };
    // The span stays valid for callers because the array is static.
    return keys;
}

TSettings::TSettings() {
    // One generic lambda serves all the setting kinds, so a new kind must also have `Field` and
    // `BuiltIn`.
    for (const TSettingKey& key : SettingKeys())
        std::visit([this](const auto& v) { this->*v.Field = v.BuiltIn; }, key.Value);
}

// Keeps the order of first mention. For example, "*.JPG; png;;mp3;jpg" gives jpg and png: the
// empty item and mp3 are skipped, and the second jpg is a duplicate.
std::vector<std::string> ParseExtensions(const std::string& value) {
    std::vector<std::string> out;
    size_t begin = 0;
    // `<=` allows a last, empty item when the value is empty or ends in a semicolon. The search
    // then finds nothing, `end` becomes the size and `begin` passes it, which ends the loop.
    while (begin <= value.size()) {
        size_t end = value.find(';', begin);
        if (end == std::string::npos) end = value.size();
        std::string item = value.substr(begin, end - begin);
        begin = end + 1;
        // Stars and dots are stripped from the front only, so "*.jpg" becomes "jpg", while "jpg."
        // keeps its dot and is dropped below.
        const size_t first = item.find_first_not_of(" \t*.");
        const size_t last = item.find_last_not_of(" \t");
        item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
        // Only ASCII letters are lowered, whatever the locale; other bytes pass unchanged.
        for (char& c : item)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (item.empty() || item == "mp3" || item == "ini" || item.find('.') != std::string::npos) continue;
        if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(std::move(item));
    }
    return out;
}

// Writes a value in the form ReadSettings takes back. The generic lambda at the end handles the
// integer and megabyte kinds.
std::string SettingText(const TSettingKey& key, const TSettings& s) {
    return std::visit(
        Overloaded{[&](const TTextSetting& v) { return s.*v.Field; },
                   [&](const TBooleanSetting& v) { return std::string(s.*v.Field ? "1" : "0"); },
                   [&](const TExtensionsSetting& v) {
                       std::string list;
                       for (const std::string& e : s.*v.Field)
                           list += (list.empty() ? "" : ";") + e;
                       return list;
                   },
                   [&](const auto& v) { return std::to_string(s.*v.Field); }},
        key.Value);
}

// Each field's present value is the fallback for text, number and boolean keys, so files read in
// turn layer over one another instead of resetting to the built-in values.
void ReadSettings(const toolkit::TIniFile& ini, TSettings& s) {
    for (const TSettingKey& key : SettingKeys()) {
        const std::string section = key.Section, name = key.Key;
        std::visit(
            Overloaded{
                [&](const TTextSetting& v) { s.*v.Field = ini.ReadString(section, name, s.*v.Field); },
                [&](const TIntegerSetting& v) {
                    // Out-of-range numbers move to the nearest bound: a StartingSpeed of 15
                    // becomes 10, and -2 becomes 0.
                    s.*v.Field = std::clamp(ini.ReadInteger(section, name, s.*v.Field), v.Min, v.Max);
                },
                [&](const TBooleanSetting& v) { s.*v.Field = ini.ReadBool(section, name, s.*v.Field); },
                [&](const TMegabytesSetting& v) {
                    // Unlike the integers above, a negative size is ignored and the present value
                    // stays; zero is accepted, and only the upper bound is clamped.
                    if (const int mb = ini.ReadInteger(section, name, s.*v.Field); mb >= 0)
                        s.*v.Field = std::min(mb, v.Max);
                },
                [&](const TExtensionsSetting& v) {
                    // The fallback here is empty, so a missing key and a list with nothing usable,
                    // such as "mp3;ini", both leave the present extensions alone. A usable list
                    // replaces them whole.
                    auto list = ParseExtensions(ini.ReadString(section, name, ""));
                    if (!list.empty()) s.*v.Field = std::move(list);
                }},
            key.Value);
    }
}
