#pragma once
// TMF: the viewer's one window. Its controls, timers, settings and state are public so that the
// handlers in MainU*.cpp and the tests reach them by the names the window uses throughout.
#include "BrowseCache.h"
#include "MPEGPlayer.h"
#include "Settings.h"
#include "Shuffle.h"
#include "StringQueues.h"
#include "ThumbnailList.h"
#include "engine/ByteStore.h"
#include "engine/DecodeQueue.h"
#include "engine/PictureDecoder.h"
#include "toolkit/Controls.h"
#include "toolkit/Image.h"
#include "toolkit/ListBox.h"
#include "toolkit/Timer.h"
#include "toolkit/Workers.h"

#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using toolkit::TControl;
using toolkit::TImage;
using toolkit::TLabel;
using toolkit::TListBox;
using toolkit::TPanel;
using toolkit::TTimer;

struct TBinding; // a row of the tables of keys (Bindings.h)

// Colours of the window's controls.
inline const QColor PanelColor(188, 188, 226);
inline const QColor InkColor(35, 43, 131);

// Zoom mode: the factor (0 = not zoomed) and what entering it saved for leaving it.
struct TZoomState {
    uint8_t Factor = 0;
    bool MenuWasOpen = false;
    std::string SavedStripA;
    bool StripBWasVisible = false;
};

// What a source path names.
enum : int { SourceNone = 0, SourceFolder = 1, SourcePicture = 2, SourceMusic = 3, SourceIni = 4 };

// Status strips, numbered as ShowInfo takes them.
enum : uint8_t { StripA = 10, StripB = 11, StripC = 12 };

class TMF : public QWidget {
    // One section per file of the window, named after it; each lists that file's functions and
    // the state that only it uses. State that several files share is under MainU.cpp.

    // ---- MainU.cpp: the window, its controls and its shared state ----
public:
    // `args` are the command-line sources; `programFolder` (ending in a separator) holds
    // "Sorvel.ini" and "mpegdll.dll". Tests pass their own; the program passes its real ones.
    explicit TMF(std::vector<std::string> args = {}, std::string programFolder = {});
    ~TMF() override;
    void MNcloseClick();

    // Controls, in stacking order (later ones lie above earlier ones).
    TImage* Image;
    TLabel* Odk0;
    TPanel *InfoC1, *InfoC0;
    TPanel* Menu; // the side menu column; holds the MN labels
    TPanel *Prech1, *Prech2, *Prech3;
    TPanel *Odk3, *Odk2, *Odk1;
    TPanel *InfoB0, *InfoB2, *InfoB3, *InfoB4, *InfoB1;
    TThumbnailList* List; // the thumbnail strip beside the side menu
    TPanel *InfoC2, *InfoC3, *InfoC4;
    TListBox* SourceList;
    TPanel *SL1, *SL2, *SL3, *SL4, *SL5;
    TPanel* SLstart;
    TPanel *InfoA1, *InfoA0, *InfoA2, *InfoA3, *InfoA4;

    // Side menu labels, in their order inside Menu.
    TLabel* MNclose;
    TLabel *MNspeed1, *MNspeed2, *MNspeed3, *MNspeed4, *MNspeed5, *MNspeed6, *MNspeed7, *MNspeed8, *MNspeed9;
    TLabel* MNspeed0;
    TLabel* MNodkaz;
    TLabel* MNspeed10;
    TLabel* MNmaxim;
    TLabel *MNminim1, *MNminim2;
    TLabel* MNsound1;
    TLabel* MNnextsong;
    TLabel* MNsound2;
    TLabel *MNinfo1, *MNinfo2;
    TLabel* MNzoom;

    // Timers and the player.
    TTimer* ListStepper; // one step forward per tick; interval = speed x 1000 ms
    TTimer* PlayTimer;   // polls the end of a song
    TTimer* LoadTimer;   // one queued picture becomes a thumbnail per tick
    TMPEGPlayer* Player; // plays music through the decoder library

    TSettings Settings;
    // The one queue of the window's decodes, the strip's cells and the picture area's pictures
    // (DecodePriority), handed to both. It goes after Cache, which cancels its decodes in it, and
    // before the strip, which then touches it no more.
    std::unique_ptr<engine::DecodeQueue> Decodes;
    // The bitmaps the picture area is drawn from, and the decodes that make them.
    std::unique_ptr<TBrowseCache> Cache;

protected:
    void showEvent(QShowEvent* e) override;
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void CreateControls();
    void CreateMenuLabels();
    void BindEvents();
    // What the settings set beyond the window: the byte store's budget (PictureMemory) and the
    // strip's use of the shared thumbnail cache (ThumbnailCache). Run whenever they may have changed.
    void ApplySettings();
    static void ShowAll(std::initializer_list<TControl*> controls) {
        for (TControl* c : controls)
            c->Show();
    }
    static void HideAll(std::initializer_list<TControl*> controls) {
        for (TControl* c : controls)
            c->Hide();
    }
    bool FClosed = false; // the window was closed (the program ends)

    // ---- MainUStartup.cpp: the start-up sequence ----
public:
    void FormShow();
    std::vector<std::string> Args; // the command-line sources
    std::string ProgramFolder;

private:
    bool FFormShowHooked = true;

    // ---- MainUSources.cpp: sources and INI files ----
public:
    void AddSource(const std::string& path);
    int ClassifySource(const std::string& path) const;
    void AddFolder(const std::string& path);
    void ListSourceEntry(const std::string& path);
    std::string SourceLine(const std::string& path) const;
    void DropFiles(const std::vector<std::string>& paths); // files dropped on SourceList, in order
    void ReadIniFile(const std::string& path);
    std::string DisplayName(const std::string& path) const;

    std::unique_ptr<TSQueue> Queue; // pictures waiting to be loaded; made by FormShow
    TSQueue OpenPaths;              // beside Queue: the full path that each queued path meant
    std::vector<std::pair<std::string, std::string>> BiStringList; // aliases: (path, display name)

    // Sources still being taken in: a folder being listed on a worker, or sources waiting for it.
    bool IntakeBusy() const { return FListing || !FPendingSources.empty(); }

private:
    using TIniFilesRead = std::set<std::pair<uint64_t, uint64_t>>;
    // A source that came while a folder was being listed, taken in order once the listing is back:
    // the current folder and the INI read under way as it came.
    struct TPendingSource {
        std::string Path;
        bool Ini; // read as the user's INI file, whatever its name
        std::string Folder;
        std::shared_ptr<TIniFilesRead> Read; // the INI read it came from, if any
    };
    void TakeSource(const std::string& path, bool ini);
    void AddSourceNow(const std::string& path);
    void FolderListed(const std::string& base, std::vector<std::string> pictures);
    void TakePendingSources();
    std::deque<TPendingSource> FPendingSources;
    size_t FInsertAt = 0; // where a source that comes while one pending is taken in goes
    bool FTakingPending = false;
    bool FListing = false;
    // Set when the window closes: a walk through a large tree ends at the next folder.
    std::shared_ptr<std::atomic<bool>> FStopListing = std::make_shared<std::atomic<bool>>(false);
    void QueuePicture(const std::string& path);
    // The INI files (device, inode) read since the outermost ReadIniFile began, and its depth. Shared
    // with the sources that wait behind a folder being listed, which are taken in as parts of the
    // read that named them.
    std::shared_ptr<TIniFilesRead> IniRead;
    int IniDepth = 0;

    // ---- MainULoad.cpp: loading one picture per tick, and the start of browsing ----
public:
    void LoadTimerDo();
    void StartBrowsing();

    // Pictures still to come into the strip: queued, or being read now.
    bool StillLoading() const { return (Queue && !Queue->IsEmpty()) || FLoadingFile || IntakeBusy(); }

private:
    // A picture read on a worker has come back: it becomes the strip's next thumbnail.
    void FileLoaded(const std::string& path, TLoadedFile file);
    bool FStarting = false;    // StartBrowsing is waiting for the first batch
    bool FLoadingFile = false; // a picture file is being read on a worker
    // The last step, and where it went: a step waiting for its bytes shows only if it is the last.
    int FShowTicket = 0;
    int FShowIndex = -1;
    bool FShowFetching = false; // a step's bytes are being read again on a worker
    void ShowOrFetch();
    void FetchedForShow(int ticket); // a step's bytes are back, or could not be read
    // The workers that read the picture files, so that the window never waits on a disk.
    std::unique_ptr<toolkit::TWorkerTasks> FLoads;

    // ---- MainUInfo.cpp: the status strips ----
public:
    void ShowInfo(uint8_t strip, const std::string& text);
    void InfoAclick();
    void InfoBclick();
    void InfoCclick();
    std::string StripText(uint8_t strip) const { return Strip(strip)[0]->Caption(); }
    std::array<std::array<TPanel*, 5>, 3> InfoPanels{}; // rows A, B, C; panel 0 carries the text

private:
    // Strip B names the picture on screen: no other text was given to it since the last step.
    bool FStripBFollows = false;
    bool FNamingPicture = false; // strips B and C are being given the picture's texts
    const std::array<TPanel*, 5>& Strip(uint8_t strip) const { return InfoPanels[size_t(strip - StripA)]; }

    // ---- MainUBrowse.cpp: browsing and speed ----
public:
    void SetSpeed(uint8_t value);
    void MNspeedClick(TLabel* sender);
    void DoTimer();
    void BackTimer();
    void ListClick();
    // Puts the thumbnail's picture into the image control; its texts go into strips B and C once
    // the picture area shows something of it (PictureShown).
    void ShowPicture(int index);
    // The picture area shows row `row` now (-1: none): strips B and C name it, unless strip B was
    // given another text since the last step.
    void PictureShown(int row);
    // Row `row`'s picture cannot be shown: the error box, and the picture on screen stays (in the
    // image control as well, out of zoom mode).
    void PictureFailed(int row);
    void StartSpeed();             // the speed state at the start of browsing
    std::string SpeedText() const; // what strip A shows for the current speed
    static std::string FormatText(const std::string& format, int value);
    std::array<TLabel*, 11> SpeedLabels{};
    uint8_t PrevSpeed = 0;
    uint8_t CurSpeed = 0;

    // ---- MainUShuffle.cpp: the show's order ----
public:
    // The row that a step forward (1) or back (-1) shows, -1 for none; the chords' jump to a
    // position of the order; the order told which row is shown.
    int StepTarget(int step);
    void JumpTo(int position);
    void FollowOrder(int index);
    TShuffle ShowOrder; // the order of the show under Shuffle; tests seed their own

    // ---- MainUMusic.cpp: background music ----
public:
    void AddMusic(const std::string& path);
    void StartBrowsingMusic(); // the music step of the start of browsing
    void MNnextsongClick();
    void MNsoundClick();
    void PlayTimerDo();
    std::unique_ptr<TSRoundel> Ring; // music paths; only when the decoder library is present

private:
    void UpdatePlayTimer();
    void FollowSong();
    std::string FFailedSong; // the song that could not be played as it came in
    size_t FSongs = 0;       // paths in the ring

    // ---- MainUKeys.cpp: keyboard and mouse ----
public:
    // Virtual-key code of the key pressed; returns whether the window acted on it.
    bool FormKeyDown(int key);
    bool ActsOnKey(int key) const; // whether FormKeyDown has a command for the key now
    // `delta` is the vertical turn, positive away from the user; `sideways` positive to the left.
    void FormMouseWheel(Qt::KeyboardModifiers mods, int delta, int sideways = 0);
    void ImageMouseDown(Qt::MouseButton button, Qt::MouseButtons held, QPoint pos);
    void ImageMouseMove(Qt::MouseButtons held, QPoint pos);
    void ImageMouseUp(Qt::MouseButton button, Qt::MouseButtons held); // `held`: still held after it
    // A row's command; `turn` is the wheel's for a pan by the turn, `pointer` where a drag is now.
    void RunCommand(const TBinding& binding, int turn = 0, QPoint pointer = {});
    bool ChordFlag = false;
    int AnchorX = 0, AnchorY = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void DragPan(QPoint pointer); // the pointer held at `pointer`, the left button down

    // ---- MainUMenu.cpp: the side menu, the file-name display and the window modes ----
public:
    void OdkClick();
    void MNinfoClick();
    void MNmaximClick();
    void MNminimClick();
    std::string ShownFilename() const; // the picture on screen's; empty when none is or none is selected
    bool FileNameDisplay() const { return MNinfo2->isHidden(); }
    bool FullScreen() const { return MNmaxim->Caption() == "2"; }

private:
    void RelayStripC();
    void CentreOnScreen();

    // ---- MainUZoom.cpp: zoom mode ----
public:
    void MNzoomClick(); // enters zoom mode, or leaves it
    void ZoomIn();
    void ZoomOut();
    QRect ClientRect() const;
    TZoomState Zoom;

private:
    void ZoomTo(uint8_t factor);
};
