#pragma once
// Drives the real program on the X display: a copy of it in a fresh folder (its program folder),
// keys, clicks and the wheel through xdotool, and screenshots of the screen.
#include "../PictureHelpers.h"
#include "ScreenReader.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class E2EProgram {
public:
    E2EProgram();
    ~E2EProgram();

    // The program's folder: put "Sorvel.ini" and other files here before Start.
    QString Folder() const { return FDir.path(); }
    void WriteFile(const QString& name, const QByteArray& bytes) const;
    // A solid-colour JPEG at `name` (folders made as needed), easy to tell apart on screen.
    bool WritePicture(const QString& name, const QColor& colour, QSize size = {320, 240}) const;

    // Another program to start in place of the copy (an installed one), and the folder to start it in.
    void SetProgram(const QString& path) { FProgram = path; }
    void SetWorkingFolder(const QString& folder) { FWorkingFolder = folder; }
    qint64 ProcessId() const { return FProcess.processId(); }

    // Starts the program and waits until its window is on screen; false if it never shows.
    bool Start(const QStringList& args = {}) { return Launch(args) && WaitForMainWindow(); }
    // Starts the program only; an error box during start-up comes before the window shows.
    bool Launch(const QStringList& args = {});
    bool WaitForMainWindow();
    // A window of the program's on screen with exactly this title; empty if none shows in `ms`.
    QString WaitForWindow(const QString& title, int ms = 20000);
    // Waits for the program to end; false if it is still running after `ms`.
    bool WaitForExit(int ms = 10000);
    // A failing program's own words (a sanitizer's report, say) go to the test log.
    int ExitCode();
    bool Running() const { return FProcess.state() != QProcess::NotRunning; }
    // Ended by a signal (a crash), not by returning or exiting.
    bool Crashed() const { return FProcess.exitStatus() == QProcess::CrashExit; }
    QString Output() { return QString::fromLocal8Bit(FProcess.readAll()); }

    QString WindowId() const { return FWindow; }
    // The window's client area on the screen.
    QRect Geometry() const;
    // The window's client area as shown on the screen now.
    QImage Shot() const;

    void Key(const QString& keys) const;
    // Keys typed through the X server's keyboard (XTEST), as the current layout gives them, into
    // the program's window, which gets the input focus first.
    void Type(const QString& keys) const;
    // Whether the program shows its error box (a window titled "Sorvel").
    bool ErrorBoxShown() const;
    // The environment the program starts with; change it before Start.
    QProcessEnvironment Environment() const { return FProcess.processEnvironment(); }
    void SetEnvironment(const QProcessEnvironment& env) { FProcess.setProcessEnvironment(env); }
    // Click or wheel at a point of the client area; button 4 and 5 are the wheel.
    void Click(int x, int y, int button = 1) const;
    void MouseDown(int x, int y, int button) const;
    void MouseMove(int x, int y) const;
    void MouseUp(int button) const;
    void KeyDown(const QString& key) const;
    void KeyUp(const QString& key) const;

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    QString FWindow;
    QString FProgram, FWorkingFolder;
};

// A window manager (openbox) on the display for as long as the object lives, so that the program's
// window is framed, focused and made full screen as on a desktop.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    // It has taken the screen (it named itself on the root window); false after ten seconds.
    bool Up();

private:
    QProcess FProcess;
};

// Sees the program ask the window manager to minimise a window: Xvfb has no window manager, so the
// request is all there is to see. Made before the request, on a connection of its own.
class IconifyWatch {
public:
    IconifyWatch();
    ~IconifyWatch();
    IconifyWatch(const IconifyWatch&) = delete;
    IconifyWatch& operator=(const IconifyWatch&) = delete;
    // Whether the window (an id as xdotool gives it) asked within `ms`.
    bool Asked(const QString& window, int ms = 5000);

private:
    void* FDisplay = nullptr;
};

// Runs xdotool; returns its standard output.
QString xdotool(const QStringList& args);

// Switches the X server's keyboard layout ("fr", "ru", "de", "us"); false if it failed.
bool setLayout(const QString& layout);

// The colour at a point, compared with a tolerance for JPEG and scaling.
using testpics::near;
