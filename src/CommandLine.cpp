/*
 * Decides from the first argument whether the program is asked for text instead of its window, and
 * builds that text. The usage joins fixed paragraphs with two tables generated from SettingKeys
 * and HelpRows, so a row added to either appears here by itself. Nothing is printed or remembered:
 * each function returns its result, and the caller does the rest.
 */
#include "CommandLine.h"

#include "Bindings.h"
#include "Settings.h"
#include "toolkit/Files.h"
#include "toolkit/Text.h"

#include <algorithm>

using namespace toolkit;

std::string VersionText() {
    return "Sorvel " SORVEL_VERSION;
}

std::string UserSettingsFile() {
    const std::string folder = userConfigFolder();
    // The folder must end in a separator, since none is added: "/home/me/.config/" becomes
    // "/home/me/.config/sorvel/Sorvel.ini". An empty folder has to stay empty, or the result would
    // be a path relative to the current directory.
    return folder.empty() ? std::string() : folder + "sorvel" + PathDelim + "Sorvel.ini";
}

TCommandLineRequest CommandLineRequest(const std::vector<std::string>& args,
                                       const std::string& programFolder) {
    // Must come before front(), which is undefined on an empty vector.
    if (args.empty()) return TCommandLineRequest::None;
    const std::string& first = args.front();
    const TCommandLineRequest request = first == "--help"      ? TCommandLineRequest::Help
                                        : first == "--version" ? TCommandLineRequest::Version
                                                               : TCommandLineRequest::None;
    // Joined as it stands, so programFolder must end in a separator: with "/opt/sorvel/" the name
    // tested for "--help" is "/opt/sorvel/--help".
    const std::string path = programFolder + first;
    if (request != TCommandLineRequest::None && (fileExists(path) || directoryExists(path)))
        return TCommandLineRequest::None;
    return request;
}

namespace {

// Each key of the settings table as "Key=built-in value" and its help, under its section; the help
// lines of a section start in one column.
std::string KeyLines() {
    const std::span<const TSettingKey> keys = SettingKeys();
    const TSettings builtIn;
    QString lines;
    // The inner loop sets `end`. It accepts at least keys[first] itself, so each round moves on.
    // Only adjacent keys form a group: a section split up in the table would get a second heading.
    for (size_t first = 0, end; first < keys.size(); first = end) {
        // Texts may be Windows-1252 bytes; the terminal wants UTF-8.
        std::vector<QString> assignments;
        qsizetype width = 0;
        for (end = first; end < keys.size() && std::string(keys[end].Section) == keys[first].Section; ++end) {
            assignments.push_back(QString::fromUtf8(keys[end].Key) + '=' +
                                  toQString(SettingText(keys[end], builtIn)));
            width = std::max(width, assignments.back().size());
        }
        lines += QStringLiteral("  [%1]\n").arg(keys[first].Section);
        // `assignments` starts at the section's first key, hence i - first. With a longest
        // assignment of 20 characters, each help text starts after 4 + 22 columns.
        for (size_t i = first; i < end; ++i)
            lines += "    " + assignments[i - first].leftJustified(width + 2) +
                     QString::fromUtf8(keys[i].Help) + '\n';
    }
    return lines.toStdString();
}

// The keys, then the mouse: each line the inputs, what they do in normal mode and in zoom mode, in
// columns.
std::string InputLines() {
    // The first pass finds the column widths that the heading and the rows are then padded to; the
    // last column needs none.
    const std::vector<THelpRow> rows = HelpRows();
    qsizetype inputs = 0, normal = 0;
    for (const THelpRow& r : rows) {
        inputs = std::max(inputs, QString::fromStdString(r.Inputs).size());
        normal = std::max(normal, QString::fromStdString(r.Normal).size());
    }
    QString lines = QStringLiteral("  %1  %2  %3\n")
                        .arg(QString().leftJustified(inputs), QStringLiteral("normal").leftJustified(normal),
                             QStringLiteral("zoomed"));
    for (size_t i = 0; i < rows.size(); ++i) {
        // One blank line parts the keys from the mouse; i > 0 keeps rows[i - 1] within the vector.
        if (i > 0 && rows[i].Mouse && !rows[i - 1].Mouse) lines += "\n";
        lines += "  " + QString::fromStdString(rows[i].Inputs).leftJustified(inputs) + "  " +
                 QString::fromStdString(rows[i].Normal).leftJustified(normal) + "  " +
                 QString::fromStdString(rows[i].Zoomed) + '\n';
    }
    return lines.toStdString();
}

} // namespace

std::string UsageText(const std::string& programFolder, const std::string& userSettings) {
    std::string text =
        "Usage: sorvel [SOURCE...]\n"
        "       sorvel --help | --version\n"
        "\n"
        "Shows JPEG pictures as a slide show. A SOURCE is a folder (its *.jpg files), a picture (*.jpg),\n"
        "an MP3 file (background music, when mpegdll.dll lies beside the program) or an INI file.\n"
        "[Browsing] Extensions names other picture files to take (png, webp, tiff ...).\n"
        "\n"
        "Settings files, read in this order when they exist (the later one wins):\n";
    text += "  " + programFolder + "Sorvel.ini\n";
    text += "  " + (userSettings.empty() ? "(none: neither XDG_CONFIG_HOME nor HOME is set)" : userSettings);
    text += "\n\nINI keys, with their built-in values:\n";
    text += KeyLines();
    // These two sections take free lines rather than fixed keys, so they are written out here.
    text += "  [Alias]\n"
            "    path=display name\n"
            "  [Import]\n"
            "    one source per line, relative to the INI file's folder\n"
            "\n"
            "Keys (Shift, Ctrl and Alt make no difference) and the mouse over the picture:\n";
    text += InputLines();
    return text;
}
