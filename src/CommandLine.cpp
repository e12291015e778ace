#include "CommandLine.h"

#include "toolkit/Files.h"

using namespace toolkit;

std::string VersionText() {
    return "Sorvel " SORVEL_VERSION;
}

std::string UserSettingsFile() {
    const std::string folder = userConfigFolder();
    return folder.empty() ? std::string() : folder + "sorvel" + PathDelim + "Sorvel.ini";
}

TCommandLineRequest CommandLineRequest(const std::vector<std::string>& args,
                                       const std::string& programFolder) {
    if (args.empty()) return TCommandLineRequest::None;
    const std::string& first = args.front();
    const TCommandLineRequest request = first == "--help"      ? TCommandLineRequest::Help
                                        : first == "--version" ? TCommandLineRequest::Version
                                                               : TCommandLineRequest::None;
    const std::string path = programFolder + first;
    if (request != TCommandLineRequest::None && (fileExists(path) || directoryExists(path)))
        return TCommandLineRequest::None;
    return request;
}

std::string UsageText(const std::string& programFolder, const std::string& userSettings) {
    std::string text =
        "Usage: sorvel [SOURCE...]\n"
        "       sorvel --help | --version\n"
        "\n"
        "Shows JPEG pictures as a slide show. A SOURCE is a folder (its *.jpg files), a picture (*.jpg),\n"
        "an MP3 file (background music, when mpegdll.dll lies beside the program) or an INI file.\n"
        "\n"
        "Settings files, read in this order when they exist (the later one wins):\n";
    text += "  " + programFolder + "Sorvel.ini\n";
    text += "  " + (userSettings.empty() ? "(none: neither XDG_CONFIG_HOME nor HOME is set)" : userSettings);
    text += "\n"
            "\n"
            "INI keys:\n"
            "  [Texts]     Preparation, Start, Loading, StillLoads, BrowsingFinished, ManualBrowsing,\n"
            "              BrowsingSpeed (%d: the speed), Zoom (%d: the factor)\n"
            "  [Browsing]  Preloaded=5, StartingSpeed=3 (0 manual, 1..10 s), AlwaysList=0, MoveDelta=100\n"
            "  [Alias]     path=display name\n"
            "  [Import]    one source per line, relative to the INI file's folder\n"
            "\n"
            "Keys:\n"
            "  Esc close          Backspace side menu      Enter, Right, Down next      Left, Up previous\n"
            "  Space pause        1..9, 0 speed (0 = 10)   Y, Z, keypad + zoom          keypad - zoom out\n"
            "  I file name        Q hide strips            M full screen                N minimise\n"
            "  D next song        S stop or play music     zoomed: arrows pan, Tab hides the strips\n";
    return text;
}
