#pragma once
// A read-only INI file after the Windows private-profile rules, read by its byte path.
//
// The file is parsed once, when the object is made; reads are lookups. Names and values are bytes
// (UTF-16 files are turned into UTF-8). Section and key names are compared without regard to ASCII case.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace toolkit {

class TIniFile {
public:
    // A missing, unreadable or non-regular file (a folder, a pipe, a device) reads as a file without entries.
    explicit TIniFile(const std::string& path);

    // The value of the first such key in the first such section; def when there is none, or when the
    // key's line has no "=".
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Decimal, or hexadecimal after "$", "x" or "0x", with an optional sign; anything else gives def.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // An integer as above: 0 is false, any other true; anything else gives def.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // The key names of the first such section as written, in file order, duplicates included.
    std::vector<std::string> ReadSection(const std::string& section) const;
    // The section names as written, in file order; of duplicate sections only the first.
    std::vector<std::string> ReadSections() const;
    // The key is listed in the section (with or without a value).
    bool ValueExists(const std::string& section, const std::string& key) const;

    // The integer syntax of ReadInteger; nothing when the text is not such an integer.
    static std::optional<int> parseInteger(const std::string& text);

private:
    struct Entry {
        std::string Key;
        std::optional<std::string> Value; // none for a line without "="
    };
    struct Section {
        std::string Name;
        std::vector<Entry> Entries;
        std::unordered_map<std::string, size_t> FirstEntry; // upper-cased key -> index of its first entry
    };

    void parse(const std::string& text);
    const Entry* find(const std::string& section, const std::string& key) const;

    std::vector<Section> Sections;
    std::unordered_map<std::string, size_t> FirstSection; // upper-cased name -> index of its first section
};

} // namespace toolkit
