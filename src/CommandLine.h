#pragma once
// What the program answers on a terminal instead of showing its window, and where its settings live.
#include <string>
#include <vector>

// "Sorvel 3.3": the title and the version, as the window's caption shows them.
std::string VersionText();

// The user's own "Sorvel.ini" ($XDG_CONFIG_HOME/sorvel/ or ~/.config/sorvel/ here), read after the one
// beside the program; empty when the user has no configuration folder.
std::string UserSettingsFile();

enum class TCommandLineRequest { None, Help, Version };

// "--help" or "--version" as the first argument, when nothing of that name lies in the program's folder
// (where a relative source is looked for); anything else is a source.
TCommandLineRequest CommandLineRequest(const std::vector<std::string>& args,
                                       const std::string& programFolder);

// The short usage: sources, INI keys, where the settings files are, the keys and the mouse.
std::string UsageText(const std::string& programFolder, const std::string& userSettings);
