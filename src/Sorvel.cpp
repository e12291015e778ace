// The program: one window, shown at once, then its event loop until it closes.
#include "CommandLine.h"
#include "MainU.h"
#include "toolkit/Application.h"
#include "toolkit/Files.h"
#include "toolkit/Workers.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string folder = toolkit::programFolder();
    // Asked on a terminal, perhaps where there is no display: answered before any window exists.
    switch (CommandLineRequest(args, folder)) {
    case TCommandLineRequest::Help:
        std::cout << UsageText(folder, UserSettingsFile());
        return 0;
    case TCommandLineRequest::Version:
        std::cout << VersionText() << '\n';
        return 0;
    case TCommandLineRequest::None:
        break;
    }

    toolkit::Application app(argc, argv);
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.sorvel.Sorvel"));
    TMF window(std::move(args), folder);
    window.show();
    // Closed during start-up (Esc while the first pictures loaded): there is no loop to run.
    if (window.isHidden()) {
        toolkit::leaveWorkers(0);
        return 0;
    }
    const int code = app.exec();
    // A worker stuck on a disk that stopped answering is not waited for: the window has gone.
    toolkit::leaveWorkers(code);
    return code;
}
