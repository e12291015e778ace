#include "toolkit/Files.h"

#include <QCoreApplication>
#include <QFile>
#include <filesystem>

namespace toolkit {

std::string programFolder() {
    std::string folder;
#ifdef __linux__
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) folder = exe.parent_path().native();
#endif
    if (folder.empty()) folder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    if (folder.empty() || folder.back() != PathDelim) folder += PathDelim;
    return folder;
}

} // namespace toolkit
