// The program: one window, shown at once, then its event loop until it closes.
#include "MainU.h"
#include "toolkit/Application.h"
#include "toolkit/Files.h"

int main(int argc, char** argv) {
    toolkit::Application app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    TMF window(std::move(args), toolkit::programFolder());
    window.show();
    // Closed during start-up (Esc while the first pictures loaded): there is no loop to run.
    if (window.isHidden()) return 0;
    return app.exec();
}
