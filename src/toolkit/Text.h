#pragma once
// Texts and paths are byte strings; they become QString only to be drawn or measured.
#include <QString>
#include <string>

namespace toolkit {

// UTF-8 when the bytes are valid UTF-8, else Windows-1252 (INI files written on Windows).
QString toQString(const std::string& bytes);

bool isValidUtf8(const std::string& bytes);

// The text with each control character (a tab, a line break, U+007F to U+009F) as a space, for one
// line of text: a tab in a file name would otherwise cut the line where it is measured.
QString controlsAsSpaces(QString text);

// Two texts joined after each is read on its own, as UTF-8: a Windows-1252 text and a UTF-8 one
// side by side would otherwise be read as one and garble the other.
std::string joinTexts(const std::string& a, const std::string& b);

} // namespace toolkit
