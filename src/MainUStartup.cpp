// FormShow: the start-up sequence, run once when the window is first shown.
#include "MainU.h"

#include "CommandLine.h"
#include "ThumbnailList.h"
#include "toolkit/Files.h"

#include <QCoreApplication>
#include <QEventLoop>

void TMF::FormShow() {
    // 1. The source list takes files dropped from the desktop.
    SourceList->SetAcceptFiles(true);

    // 2.-4. The speed labels by speed, the speed state, the strip panels by strip.
    SpeedLabels = {MNspeed0, MNspeed1, MNspeed2, MNspeed3, MNspeed4, MNspeed5,
                   MNspeed6, MNspeed7, MNspeed8, MNspeed9, MNspeed10};
    PrevSpeed = 0;
    CurSpeed = 0;
    InfoPanels = {{{InfoA0, InfoA1, InfoA2, InfoA3, InfoA4},
                   {InfoB0, InfoB1, InfoB2, InfoB3, InfoB4},
                   {InfoC0, InfoC1, InfoC2, InfoC3, InfoC4}}};

    // 5. Later showings (after minimising, or a change of border) do not run this again.
    FFormShowHooked = false;

    // 6. The picture queue.
    Queue = std::make_unique<TSQueue>();

    // 7. Music, when the decoder library lies beside the program.
    if (toolkit::fileExists(ProgramFolder + "mpegdll.dll")) {
        Ring = std::make_unique<TSRoundel>();
        Player->SetPathToDLL(ProgramFolder);
        Player->InitLibrary();
    }

    // 8. Glyphs: the open circled digits for the speeds, and the rest of the menu.
    for (int i = 0; i <= 10; ++i)
        SpeedLabels[size_t(i)]->SetCaption(std::string(1, char(128 + i)));
    MNminim2->SetCaption("\xF0");
    MNinfo2->SetCaption("\xCD");
    MNsound1->SetCaption("\xAF");
    MNsound2->SetCaption("\xCD");
    MNodkaz->SetCaption("\xE8");

    // 9.-10. The preparation screen's texts.
    ShowInfo(StripB, Settings.Preparation);
    SLstart->SetCaption(Settings.Start);

    // 11. The INI file beside the program, when there is one; then the user's own, since an installed
    // program's folder is not the user's to write. Read later, the user's settings win.
    AddSource(ProgramFolder + "Sorvel.ini");
    if (const std::string user = UserSettingsFile(); toolkit::fileExists(user)) TakeSource(user, true);

    // 12. The command line, each argument against the program's folder.
    for (const std::string& arg : Args) {
        toolkit::setCurrentFolder(ProgramFolder);
        AddSource(arg);
    }

    // The folders named are listed on workers; until they are back, the window paints, takes keys
    // and may be closed, and what their INI files say is not known yet.
    while (IntakeBusy() && !FClosed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    if (FClosed) return;

    // 13. Browsing starts at once unless the settings keep the source list. While the folders were
    // listed, the load timer may have taken every queued picture already: one still being read
    // counts as queued.
    if (!Settings.AlwaysList && (List->Count() > 0 || !Queue->IsEmpty() || FLoadingFile)) StartBrowsing();
}
