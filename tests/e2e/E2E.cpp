/*
 * Drives the built program from outside as a user would: it runs as a child process, xdotool finds
 * its windows and sends keys and mouse input, and Xlib and Qt read back its place and pixels.
 * Launch comes first, then WaitForMainWindow, which stores the window id in FWindow that the
 * geometry, screenshot, key and mouse position code relies on. A window manager process and a
 * listener for minimise requests stand beside it, each with its own connection or process. The
 * waits have time limits, so a program that hangs makes a call fail instead of blocking the test.
 */
#include "E2E.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Returns without waiting for openbox to be ready; Up does that waiting.
WindowManager::WindowManager() {
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.setStandardOutputFile(QProcess::nullDevice());
    FProcess.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
}

WindowManager::~WindowManager() {
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000)) FProcess.kill();
    // Collects the process after a kill; when it already ended on terminate, this returns at once.
    FProcess.waitForFinished(5000);
}

// Window managers that follow EWMH set this root property once they run. The wait also stops when
// openbox ends, and the last check of its state then turns the result into false, even if the
// property is there.
bool WindowManager::Up() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const bool up = QTest::qWaitFor(
        [&] {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // A missing property also answers Success, with no items, so the count decides. Its
            // presence is enough: the value is not read.
            const bool named =
                XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                   &format, &items, &after, &data) == Success &&
                items > 0;
            if (data) XFree(data);
            return named || FProcess.state() == QProcess::NotRunning;
        },
        10000);
    XCloseDisplay(d);
    return up && FProcess.state() == QProcess::Running;
}

// Gives the trimmed standard output; the exit code is not looked at, so callers see a search
// without matches as an empty string.
QString xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

bool setLayout(const QString& layout) {
    QProcess p;
    p.start(QStringLiteral("setxkbmap"), {layout});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The program runs from a copy in its own temporary folder, where WriteFile and WritePicture put
// their files beside it.
E2EProgram::E2EProgram() {
    const QString target = FDir.path() + "/sorvel";
    QFile::copy(QStringLiteral(SORVEL_PROGRAM), target);
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
}

E2EProgram::~E2EProgram() {
    // Ends a program that a failed test left running, and waits for it to be gone before the
    // members are destroyed.
    if (Running()) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

void E2EProgram::WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile f(FDir.path() + "/" + name);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

bool E2EProgram::WritePicture(const QString& name, const QColor& colour, QSize size) const {
    // For "sub/a.jpg" this makes "sub"; for a plain "a.jpg" the path is "." and nothing new is
    // made.
    QDir(FDir.path()).mkpath(QFileInfo(name).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(FDir.path() + "/" + name, "JPEG");
}

bool E2EProgram::Launch(const QStringList& args) {
    FProcess.setWorkingDirectory(FWorkingFolder.isEmpty() ? QDir::tempPath() : FWorkingFolder);
    FProcess.start(FProgram.isEmpty() ? FDir.path() + "/sorvel" : FProgram, args);
    return FProcess.waitForStarted(10000);
}

// Polls about every 100 ms for a visible window of this process whose title equals `title`
// exactly. Empty when time runs out or the program ends. The deadline is checked between rounds,
// so slow xdotool calls can stretch the wait beyond `ms`.
QString E2EProgram::WaitForWindow(const QString& title, int ms) {
    const QString pid = QString::number(FProcess.processId());
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        const QStringList ids =
            xdotool({"search", "--onlyvisible", "--pid", pid}).split('\n', Qt::SkipEmptyParts);
        for (const QString& id : ids)
            if (xdotool({"getwindowname", id}) == title) return id;
        if (!Running()) return {};
        QTest::qWait(100);
    }
    return {};
}

bool E2EProgram::WaitForMainWindow() {
    FWindow = WaitForWindow(QStringLiteral("Sorvel " SORVEL_VERSION));
    if (FWindow.isEmpty()) return false;
    QTest::qWait(300); // let the first paint land
    return true;
}

bool E2EProgram::WaitForExit(int ms) {
    return FProcess.waitForFinished(ms);
}

// Meaningful only after WaitForExit returned true, since a running process has no exit code yet.
int E2EProgram::ExitCode() {
    const int code = FProcess.exitCode();
    if (code != 0) qWarning().noquote() << "The program's output:\n" << Output();
    return code;
}

QRect E2EProgram::Geometry() const {
    // From the X server itself: a window manager's frame puts the client area away from the place
    // that xdotool reports.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {};
    const Window w = Window(FWindow.toULong());
    XWindowAttributes a{};
    Window child = 0;
    int x = 0, y = 0;
    QRect r;
    // Translating the window's own (0,0) to the root gives the client area's corner: 4,24 inside a
    // frame at 100,100 becomes 104,124. An empty FWindow converts to 0 and leaves the rectangle
    // empty.
    if (w && XGetWindowAttributes(d, w, &a) && XTranslateCoordinates(d, w, a.root, 0, 0, &x, &y, &child))
        r = QRect(x, y, a.width, a.height);
    XCloseDisplay(d);
    return r;
}

// Grabs that area of the screen, not the window's own contents, so whatever lies over the window
// is in the picture too.
QImage E2EProgram::Shot() const {
    const QRect g = Geometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
}

void E2EProgram::Key(const QString& keys) const {
    xdotool({"key", "--window", FWindow, keys});
    // A press that closes the window (Esc) can leave xdotool failing on the gone window before it
    // sends the release; the server then holds the key down and repeats it into the next program's
    // window, which closes at once. A release of a key that is not held does nothing.
    xdotool({"keyup", keys});
}

void E2EProgram::Type(const QString& keys) const {
    // The key below names no window and goes to the one with the focus, so the focus must have
    // arrived first; --sync waits for it.
    xdotool({"windowfocus", "--sync", FWindow});
    xdotool({"key", keys});
}

bool E2EProgram::ErrorBoxShown() const {
    const QString pid = QString::number(FProcess.processId());
    const QStringList ids = xdotool({"search", "--onlyvisible", "--pid", pid, "--name", "Sorvel"})
                                .split('\n', Qt::SkipEmptyParts);
    // The search matches part of a title, so the main window, "Sorvel" and a version, is found as
    // well; only the exact title "Sorvel" counts as the box.
    for (const QString& id : ids)
        if (xdotool({"getwindowname", id}) == QLatin1String("Sorvel")) return true;
    return false;
}

// `x` and `y` count from the client area's corner: with the window at 104,124, a click at 10,20
// lands on 114,144 of the screen. The place is read anew for each click, so a moved window is
// still hit.
void E2EProgram::Click(int x, int y, int button) const {
    const QRect g = Geometry();
    xdotool({"mousemove", QString::number(g.x() + x), QString::number(g.y() + y)});
    xdotool({"click", QString::number(button)});
}

// The button stays down until MouseUp, so a drag is MouseDown, MouseMove, then MouseUp.
void E2EProgram::MouseDown(int x, int y, int button) const {
    const QRect g = Geometry();
    xdotool({"mousemove", QString::number(g.x() + x), QString::number(g.y() + y)});
    xdotool({"mousedown", QString::number(button)});
}

void E2EProgram::MouseMove(int x, int y) const {
    const QRect g = Geometry();
    xdotool({"mousemove", QString::number(g.x() + x), QString::number(g.y() + y)});
}

void E2EProgram::MouseUp(int button) const {
    xdotool({"mouseup", QString::number(button)});
}
// Holds the key until KeyUp is called with the same name, for instance as a modifier during a
// click.
void E2EProgram::KeyDown(const QString& key) const {
    xdotool({"keydown", key});
}
void E2EProgram::KeyUp(const QString& key) const {
    xdotool({"keyup", key});
}

// A program minimises its window by a WM_CHANGE_STATE message to the root window (ICCCM 4.1.4),
// sent to the clients that listen for the root's structure changes.
IconifyWatch::IconifyWatch() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XSelectInput(d, DefaultRootWindow(d), StructureNotifyMask);
    // Makes sure that the server has taken the selection before the constructor returns, so a
    // request sent after that is not missed.
    XSync(d, False);
    FDisplay = d;
}

IconifyWatch::~IconifyWatch() {
    if (FDisplay) XCloseDisplay(static_cast<Display*>(FDisplay));
}

// Requests that arrived since construction wait in the queue and count too. Events read on the way
// are dropped, so a later call sees only what follows; with `ms` at 0 the queue is not read at
// all.
bool IconifyWatch::Asked(const QString& window, int ms) {
    auto* d = static_cast<Display*>(FDisplay);
    if (!d) return false;
    const Atom changeState = XInternAtom(d, "WM_CHANGE_STATE", False);
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired(); QTest::qWait(20)) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == changeState &&
                e.xclient.window == window.toULong() && e.xclient.data.l[0] == IconicState)
                return true;
        }
    }
    return false;
}
