/*
 * Loads an INI file in the constructor and answers lookups from memory afterwards. The bytes are
 * read whole, brought to UTF-8 according to their byte-order mark, and passed to parse, which
 * fills Sections and the index FirstSection. The named reads go through those upper-cased indexes,
 * where the first section or key of a name wins, while the listings walk the vectors and so keep
 * file order. A file that cannot be read yields empty text, so reads then return their defaults.
 * Nothing changes the tables after construction, which keeps the stored indexes and the pointers
 * from find valid.
 */
#include "toolkit/IniFile.h"

#include "toolkit/Files.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace toolkit {

namespace {

// Ctrl+Z, the old DOS end-of-text mark, counts as blank, so a last line holding only that byte
// trims to nothing and is skipped.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\x1A';
}

std::string_view trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// One pair of matching enclosing quotes is removed; the blanks inside them are kept.
std::string_view unquoted(std::string_view s) {
    // The size test matters for a lone quote, which is its own front and back: it stays as text.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// Does not check for surrogates, so the caller must replace them first. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// UTF-16 after its byte-order mark, as UTF-8; a lone surrogate becomes U+FFFD, an odd last byte is dropped.
std::string utf16ToUtf8(const std::string& bytes, bool bigEndian) {
    auto unit = [&](size_t i) -> char16_t {
        // Through unsigned char, because a signed char above 0x7F would spread its sign into the
        // other byte.
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    };
    std::string out;
    out.reserve(bytes.size());
    const size_t n = bytes.size() & ~size_t(1);
    for (size_t i = 2; i < n; i += 2) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 2 < n) {
            char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return out;
}

// The whole file, or nothing. Only regular files are read: a pipe or a device given as an INI file
// would block or never end.
std::string readWholeFile(const std::string& path) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as not regular instead of
    // throwing.
    if (path.empty() || !std::filesystem::is_regular_file(std::filesystem::path(path), ec)) return {};
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return {};
    std::string data;
    char buffer[65536];
    // The last, partial block makes read fail, yet gcount still tells how many bytes arrived;
    // without that test the file's tail would be lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        data.append(buffer, size_t(in.gcount()));
    // End of file also sets the fail bit, so only bad tells a real read error; the part read so
    // far is then dropped.
    if (in.bad()) return {};
    return data;
}

} // namespace

TIniFile::TIniFile(const std::string& path) {
    std::string data = readWholeFile(path);
    if (data.size() >= 2 && data[0] == '\xFF' && data[1] == '\xFE') {
        parse(utf16ToUtf8(data, false));
    } else if (data.size() >= 2 && data[0] == '\xFE' && data[1] == '\xFF') {
        parse(utf16ToUtf8(data, true));
    } else if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        parse(data.substr(3));
    } else {
        parse(data);
    }
}

void TIniFile::parse(const std::string& text) {
    // The section that takes the key lines; none before the first header and inside a repeated section,
    // whose keys could never be read.
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line = trimmed(std::string_view(text).substr(pos, end - pos));
        pos = end;
        // CR LF is stepped over as one line end, a lone CR or LF as one byte.
        if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;

        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // The last bracket closes the name, so "[a]b]" names the section "a]b", and text after
            // it is ignored.
            size_t close = line.rfind(']');
            // Without its "]" the line is taken as a key line, as Windows does.
            if (close != std::string_view::npos) {
                std::string name(trimmed(line.substr(1, close - 1)));
                auto [it, added] = FirstSection.emplace(upperAscii(name), Sections.size());
                if (added) {
                    Sections.emplace_back().Name = std::move(name);
                    // Growing Sections can move its elements, so the pointer is taken anew after
                    // each addition.
                    current = &Sections.back();
                } else {
                    current = nullptr;
                }
                continue;
            }
        }
        if (!current) continue;

        Entry entry;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            // Value stays unset here, unlike "key=", whose value is an empty string that
            // ReadString returns instead of the default.
            entry.Key = std::string(line);
        } else {
            // Split at the first "=": "a=b=c" is key "a" with value "b=c".
            entry.Key = std::string(trimmed(line.substr(0, eq)));
            entry.Value = std::string(unquoted(trimmed(line.substr(eq + 1))));
        }
        // A key without a name can be neither read nor used as a source.
        if (entry.Key.empty()) continue;
        // The index is recorded before the push, while it equals the new entry's position and Key
        // has not been moved from. A repeated key keeps its first index but is still listed.
        current->FirstEntry.emplace(upperAscii(entry.Key), current->Entries.size());
        current->Entries.push_back(std::move(entry));
    }
}

const TIniFile::Entry* TIniFile::find(const std::string& section, const std::string& key) const {
    auto s = FirstSection.find(upperAscii(section));
    if (s == FirstSection.end()) return nullptr;
    const Section& sec = Sections[s->second];
    auto k = sec.FirstEntry.find(upperAscii(key));
    return k == sec.FirstEntry.end() ? nullptr : &sec.Entries[k->second];
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    const Entry* e = find(section, key);
    return e && e->Value ? *e->Value : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    const Entry* e = find(section, key);
    if (!e || !e->Value) return def;
    return parseInteger(*e->Value).value_or(def);
}

// Words such as "true" or "yes" are no integers and give the default.
bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    const Entry* e = find(section, key);
    if (!e || !e->Value) return def;
    auto n = parseInteger(*e->Value);
    return n ? *n != 0 : def;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    auto s = FirstSection.find(upperAscii(section));
    if (s == FirstSection.end()) return keys;
    for (const Entry& e : Sections[s->second].Entries)
        keys.push_back(e.Key);
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const Section& s : Sections)
        names.push_back(s.Name);
    return names;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return find(section, key) != nullptr;
}

// Blanks are skipped only in front; one after the sign or the digits makes the text invalid.
std::optional<int> TIniFile::parseInteger(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16, ++i;
    } else if (i < n && (text[i] == 'x' || text[i] == 'X')) {
        base = 16, ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16, i += 2;
    }
    // A bare sign or prefix, or empty text, has no digits.
    if (i == n) return std::nullopt;
    // Decimal must fit an int; hexadecimal may use all 32 bits, as the bits of an int ($FFFFFFFF is -1).
    const uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    uint64_t value = 0;
    for (; i < n; ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * uint64_t(base) + uint64_t(digit);
        // Checked after each digit, so value never exceeds 32 bits before the next multiplication
        // and cannot overflow 64.
        if (value > limit) return std::nullopt;
    }
    uint32_t bits = uint32_t(value);
    // Negated as unsigned, so -2147483648 works: 0x80000000 maps to itself and reads back as the
    // smallest int.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

} // namespace toolkit
