/*
 * Decides how byte strings are read as text. The strict UTF-8 check comes first, and a string that
 * fails it anywhere is read whole as Windows-1252, one character per byte. Joining relies on the
 * same check, so its result is UTF-8 whichever way each part was read.
 */
#include "toolkit/Text.h"

namespace toolkit {

bool isValidUtf8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the last continuation byte, so a sequence cut off by the end
        // fails before the loop reads past it.
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        // C0 80 gives cp 0, below the 0x80 minimum for two bytes, so it fails.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

QString toQString(const std::string& bytes) {
    if (isValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    // Windows-1252: Latin-1 but for 0x80..0x9F.
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Byte 0x80 takes high[0], U+20AC; 0xE9 lies outside the table and stays U+00E9.
        out.append(QChar(c >= 0x80 && c < 0xA0 ? high[c - 0x80] : char16_t(c)));
    }
    return out;
}

std::string joinTexts(const std::string& a, const std::string& b) {
    if (isValidUtf8(a) && isValidUtf8(b)) return a + b;
    // C3 and A9, each invalid alone, stay two characters here; plain concatenation would merge
    // them into one.
    return (toQString(a) + toQString(b)).toUtf8().toStdString();
}

QString controlsAsSpaces(QString text) {
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = u' ';
    return text;
}

} // namespace toolkit
