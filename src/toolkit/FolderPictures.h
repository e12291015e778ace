#pragma once
// The pictures that a folder source gives: its files with a picture extension, and with `subfolders`
// those of its subfolders too.
#include <atomic>
#include <string>
#include <vector>

namespace toolkit {

// Each picture's path is the folder's path, a separator and the entry's name (the separator is added
// also after one that the folder's path ends in); a subfolder's pictures likewise go through its
// path. Depth first: a folder's own pictures sorted by compareTextLocale, then each subfolder in the
// same order, with its own pictures and subfolders. `extensions` as hasExtension takes them.
//
// An entry that is a folder is never a picture, whatever its name. Subfolders whose names start with
// "." are left out; a folder reached a second time (through a symbolic link) is left out, so a loop
// ends; a folder that cannot be read gives nothing and raises nothing. The walk stays on the file
// system of the folder it came from, but where a symbolic link leads elsewhere, and never enters the
// kernel's own views of itself (/proc, /sys and the like). A path too long for the system to open
// in one call is opened folder by folder.
//
// Runs on a worker (it may wait on the disk for long): once `stop` (if given) is set, it ends after
// the folder it is reading and gives what it has found so far.
std::vector<std::string> folderPictures(const std::string& folder, const std::vector<std::string>& extensions,
                                        bool subfolders, const std::atomic<bool>* stop = nullptr);

} // namespace toolkit
