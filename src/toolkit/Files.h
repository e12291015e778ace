#pragma once
// Files and folders by their byte paths (a Linux file name need not be valid UTF-8).
#include <string>

namespace toolkit {

// The platform's path separator.
#ifdef _WIN32
constexpr char PathDelim = '\\';
#else
constexpr char PathDelim = '/';
#endif

// The folder of the program file, ending in a separator.
std::string programFolder();

} // namespace toolkit
