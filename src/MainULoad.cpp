// The loading pipeline (one queued picture per tick) and the start of browsing.
#include "MainU.h"

#include "ThumbnailList.h"
#include "toolkit/Files.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>

void TMF::LoadTimerDo() {
    if (!Queue || FLoadingFile) return;
    if (Queue->IsEmpty()) {
        // Once browsing has begun no source can come any more.
        if (!SourceList->Visible() && !IntakeBusy()) LoadTimer->SetEnabled(false);
        return;
    }
    // Off while the file is read, so that a slow read is never entered twice and the next tick
    // comes a whole interval after this picture has come in. The read happens on a worker: a file
    // on a share that stalls must not stop the window from painting and taking keys meanwhile.
    LoadTimer->SetEnabled(false);
    FLoadingFile = true;
    const std::string path = Queue->Pop();
    const std::string open = OpenPaths.Pop();
    FLoads->Run(
        [this, path, open]() -> toolkit::TWorkerTasks::Done {
            auto file = std::make_shared<TLoadedFile>(TIPicture::ReadFile(open)); // never raises
            return [this, path, file] { FileLoaded(path, std::move(*file)); };
        },
        [this, path] { FileLoaded(path, TLoadedFile()); });
}

void TMF::FileLoaded(const std::string& path, TLoadedFile file) {
    FLoadingFile = false;
    struct Restart {
        TTimer* timer;
        bool closed;
        ~Restart() {
            if (!closed) timer->SetEnabled(true);
        }
    } restart{LoadTimer, FClosed};

    List->Thumbnails()->Add();
    const int index = List->Count() - 1;
    TThumbnail* t = List->Thumbnails()->Items(index);
    t->SetFilename(path);
    t->Picture()->TakeFile(std::move(file)); // a file that could not be read leaves an empty picture
    t->SetTag(1);
    t->SetCaption(DisplayName(path));
    if (t->Caption() == path) {
        // The file name without its extension: every queued picture has one of the picture extensions.
        const std::string name = toolkit::extractFileName(path);
        t->SetCaption(name.substr(0, name.size() - toolkit::extractFileExt(name).size()));
        t->SetTag(0);
    }
    Cache->PictureLoaded(index);
}

void TMF::StartBrowsing() {
    // A second click on the start button while the first batch loads would start it all again
    // inside the first (the next song twice, the first picture twice): it is ignored.
    if (FStarting) return;
    FStarting = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FStarting};

    SourceList->SetAcceptFiles(false);
    Zoom.Factor = 0;
    ShowAll({Odk0, Odk1, Odk2, Odk3});
    // A song that cannot be played must not keep the pictures from being shown for good (the ring
    // would offer it again at every try): its error is reported once browsing has begun.
    std::exception_ptr musicError;
    try {
        StartBrowsingMusic();
    } catch (const TMPEGError&) {
        musicError = std::current_exception();
    }
    if (StillLoading()) ShowInfo(StripB, Settings.Loading);

    // The first batch: handle the window's events (the load timer among them) until more than
    // Preloaded thumbnails exist or nothing is queued. Sleeps until the next event, never spins.
    while (List->Thumbnails()->Count() <= Settings.Preloaded && StillLoading() && !FClosed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);

    HideAll({SourceList, SL1, SL2, SL3, SL4, SLstart, SL5});
    StartSpeed();
    ShowInfo(StripB, "");
    List->SetItemIndex(-1);
    DoTimer();
    ListStepper->SetEnabled(true);
    // A song that already failed as it came in has been reported once.
    if (musicError && Player->StreamName() != FFailedSong) std::rethrow_exception(musicError);
}
