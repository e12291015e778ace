// Browsing as a user sees it, measured from outside: the real program full screen on the X server
// that DISPLAY names (run it under Xvfb), keys and clicks through the server's XTEST extension, and
// the screen read through shared memory every 5 ms. On 100 photo-like 24 MP pictures, without and
// with the camera's EXIF thumbnail: for steps, jumps and a held key, how long the picture area was
// black, when the new picture's preview appeared and when it was sharp, against a full and a fitted
// decode measured in the same run. See bench/README.md.
#include "BenchSupport.h"
#include "Picture.h"
#include "ScreenReader.h"
#include "toolkit/Image.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <unistd.h>
#include <vector>

using bench::medianOf;
using bench::timeMs;

namespace {

const int PictureCount = 100;
// The four files in an order of six, so that neighbours differ and so do the pictures a held key
// starts and stops on, nine steps apart.
int fileOf(int slide) {
    static const int order[6] = {0, 1, 2, 3, 1, 2};
    return order[slide % 6];
}
const int Rounds = 5;
const int PollMs = 5;

// XTEST, loaded at run time: four functions do not need libXtst's development files.
class Input {
public:
    bool Open() {
        FDisplay = XOpenDisplay(nullptr);
        void* lib = dlopen("libXtst.so.6", RTLD_NOW);
        if (!FDisplay || !lib) return false;
        FKey = reinterpret_cast<FakeKey>(dlsym(lib, "XTestFakeKeyEvent"));
        FButton = reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent"));
        FMotion = reinterpret_cast<FakeMotion>(dlsym(lib, "XTestFakeMotionEvent"));
        return FKey && FButton && FMotion;
    }
    void Key(const char* name, bool down) {
        FKey(FDisplay, XKeysymToKeycode(FDisplay, XStringToKeysym(name)), down, 0);
        XFlush(FDisplay);
    }
    void Tap(const char* name) {
        Key(name, true);
        Key(name, false);
    }
    void Button(int button, bool down) {
        FButton(FDisplay, unsigned(button), down, 0);
        XFlush(FDisplay);
    }
    void Move(int x, int y) {
        FMotion(FDisplay, -1, x, y, 0);
        XFlush(FDisplay);
    }
    void Click(int x, int y, int button) {
        Move(x, y);
        Button(button, true);
        Button(button, false);
    }
    // The server repeats a held key after `delay` ms, every `interval` ms.
    void Repeat(int delay, int interval) {
        XkbSetAutoRepeatRate(FDisplay, XkbUseCoreKbd, unsigned(delay), unsigned(interval));
        XFlush(FDisplay);
    }

private:
    using FakeKey = int (*)(Display*, unsigned, Bool, unsigned long);
    using FakeButton = int (*)(Display*, unsigned, Bool, unsigned long);
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    Display* FDisplay = nullptr;
    FakeKey FKey = nullptr;
    FakeButton FButton = nullptr;
    FakeMotion FMotion = nullptr;
};

// A frame as a grid of samples of the picture area, clear of the status strips and the side menu.
using Frame = std::vector<QRgb>;

Frame sample(const QImage& shot) {
    Frame f;
    for (int y = 100; y < shot.height() - 20; y += 53)
        for (int x = 300; x < shot.width() - 180; x += 48)
            f.push_back(shot.pixel(x, y));
    return f;
}

bool black(const Frame& f) {
    if (f.empty()) return false;
    for (QRgb c : f)
        if (qRed(c) + qGreen(c) + qBlue(c) > 30) return false;
    return true;
}

// What one input did to the picture area, in ms from the input.
struct Seen {
    double Black = 0;    // time the area was black
    double Preview = -1; // the first frame of the new picture: its preview, or its sharp self
    double Sharp = -1;   // the new picture as it should be
    char Final = 0;      // which of the four files it is ('0' to '3')
    double Decode = -1;  // a fitted decode of that file in this process, timed right after
};

class Outside {
public:
    explicit Outside(const QRect& screen) : FScreen(screen) { FClock.start(); }

    Frame Now() { return sample(FReader.Grab(FScreen)); }
    double Clock() const { return double(FClock.nsecsElapsed()) / 1e6; }
    // The sharp frames of the four distinct pictures, for the trace.
    std::vector<Frame> Sharp;
    // A frame for the trace: b black, 0 to 3 the sharp picture of that file, p anything else.
    char Kind(const Frame& f) const {
        if (black(f)) return 'b';
        for (size_t i = 0; i < Sharp.size(); ++i)
            if (f == Sharp[i]) return char('0' + i);
        return 'p';
    }
    // Which of the four files a frame is nearest to: a preview, blurred or enlarged, is nearest to
    // its own file's sharp frame.
    int Nearest(const Frame& f) const {
        int best = -1;
        double bestDistance = 0;
        for (size_t i = 0; i < Sharp.size(); ++i) {
            double d = 0;
            for (size_t k = 0; k < f.size() && k < Sharp[i].size(); ++k) {
                const QRgb a = f[k], b = Sharp[i][k];
                d += std::pow(qRed(a) - qRed(b), 2) + std::pow(qGreen(a) - qGreen(b), 2) +
                     std::pow(qBlue(a) - qBlue(b), 2);
            }
            if (best < 0 || d < bestDistance) {
                best = int(i);
                bestDistance = d;
            }
        }
        return best;
    }
    // With SORVEL_BENCH_TRACE set, each input's frames as they changed: kind and time.
    void Trace(const char* what, const QString& line) const {
        if (qEnvironmentVariableIsSet("SORVEL_BENCH_TRACE"))
            std::printf("  %s: %s\n", what, qPrintable(line));
    }

    // Waits until the frame has not changed for 300 ms (10 s at most); returns it.
    // The screen once it has not changed for `quietMs`: longer than a fitted decode on a loaded
    // machine, so that a preview waiting for its decode is not taken for the settled picture.
    Frame Steady(double quietMs = 2000) {
        Frame last = Now();
        double since = Clock();
        for (const double start = Clock(); Clock() - start < 20000;) {
            QThread::msleep(100);
            const Frame now = Now();
            if (now != last) {
                last = now;
                since = Clock();
            } else if (Clock() - since >= quietMs) {
                return now;
            }
        }
        return last;
    }

    // Runs `act` and polls until a frame is one of `sharp` (and not `old`), or `ms` pass.
    Seen Watch(const char* what, const std::function<void()>& act, const Frame& old,
               const std::vector<Frame>& sharp, double ms = 10000) {
        Seen seen;
        QString trace;
        Frame previous = old;
        const double start = Clock();
        act();
        double last = Clock();
        while (Clock() - start < ms) {
            const Frame f = Now();
            const double t = Clock();
            if (f != previous) trace += QString(" %1@%2").arg(Kind(f)).arg(t - start, 0, 'f', 0);
            previous = f;
            if (black(f)) seen.Black += t - last;
            last = t;
            if (!black(f) && f != old && seen.Preview < 0) seen.Preview = t - start;
            for (const Frame& s : sharp)
                if (f == s && f != old) {
                    seen.Sharp = t - start;
                    seen.Final = Kind(f);
                    Trace(what, trace);
                    return seen;
                }
            QThread::msleep(PollMs);
        }
        Trace(what, trace);
        return seen;
    }

private:
    QRect FScreen;
    ScreenReader FReader;
    QElapsedTimer FClock;
};

QString xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

double loadAverage() {
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

long residentKB(qint64 pid) {
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

std::vector<double> each(const std::vector<Seen>& runs, double Seen::*field) {
    std::vector<double> v;
    for (const Seen& s : runs)
        v.push_back(s.*field);
    return v;
}

// The worst black time, and the median preview and sharp delays, of a series of inputs.
// The worst black time, the median preview and sharp delays, and the sharp delay against the
// median fitted decode and (median of the ratios) against a decode of the same picture timed just
// after each input, which follows the machine's load from moment to moment.
void report(const char* what, const std::vector<Seen>& runs, double fitted) {
    const std::vector<double> blacks = each(runs, &Seen::Black);
    const double sharp = medianOf(each(runs, &Seen::Sharp));
    std::vector<double> ratios;
    for (const Seen& s : runs)
        if (s.Decode > 0) ratios.push_back(s.Sharp / s.Decode);
    std::printf("%-26s black %3.0f ms (worst of %zu)  preview %5.1f ms  sharp %6.1f ms = %.2f fitted decode",
                what, *std::max_element(blacks.begin(), blacks.end()), runs.size(),
                medianOf(each(runs, &Seen::Preview)), sharp, sharp / fitted);
    if (!ratios.empty()) std::printf(", %.2f of its own", medianOf(ratios));
    std::printf("\n");
}

int run(const QString& data, const QString& pattern, const char* kind, Input& input) {
    QTemporaryDir pictures, program;
    QStringList files;
    if (!bench::linkPictures(data, pattern, pictures.path(), PictureCount, files, fileOf)) {
        std::fprintf(stderr, "no %s in %s: run bench/make_data.sh\n", qPrintable(pattern), qPrintable(data));
        return 1;
    }
    QFile::copy(SORVEL_PROGRAM, program.path() + "/sorvel");
    QFile ini(program.path() + "/Sorvel.ini");
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write("[Browsing]\r\nStartingSpeed=0\r\n");
    ini.close();

    // References: a full decode, and a decode at the size full screen shows it, of the picture itself.
    std::vector<double> full, fitted, quick;
    std::vector<engine::DecodeJob> fittedJobs; // of the four files, as full screen shows them
    std::vector<engine::DecodeJob> quickJobs;  // their quick looks, at an eighth of the size
    for (int i = 0; i < 4; ++i) {
        TIPicture p;
        p.LoadFromFile(QFile::encodeName(files[i]).toStdString());
        const QRect fit = toolkit::fitPicture(p.Width(), p.Height(), 1920, 1080);
        fittedJobs.push_back(p.Decoder()->JobFor(fit.size(), false));
        quickJobs.push_back(p.Decoder()->PreviewJob());
    }
    auto decodeOf = [&](char file) {
        return file >= '0' && file <= '3' ? timeMs([&] { fittedJobs[size_t(file - '0')].Run(); }) : -1.0;
    };
    auto references = [&] {
        for (int i = 0; i < 4; ++i) {
            full.push_back(timeMs([&] { QImageReader(files[i]).read(); }));
            fitted.push_back(decodeOf(char('0' + i)));
            quick.push_back(timeMs([&] { quickJobs[size_t(i)].Run(); }));
        }
    };
    const double loadBefore = loadAverage();
    references();

    QProcess sorvel;
    sorvel.start(program.path() + "/sorvel", {pictures.path()});
    if (!sorvel.waitForStarted()) return 1;
    QString window;
    for (int i = 0; i < 100 && window.isEmpty(); ++i, QThread::msleep(100))
        window = xdotool({"search", "--onlyvisible", "--pid", QString::number(sorvel.processId())});
    if (window.isEmpty()) return 1;
    xdotool({"windowfocus", "--sync", window.section('\n', 0, 0)});
    QThread::sleep(2); // the pictures load, one per 50 ms
    input.Tap("m");    // full screen
    QThread::sleep(2);
    Outside screen(QRect(0, 0, 1920, 1080));

    // The four distinct pictures, sharp: slides 0 to 3.
    std::vector<Frame> sharp;
    for (int i = 0; i < 4; ++i) {
        sharp.push_back(screen.Steady());
        input.Tap("Right");
    }
    screen.Sharp = sharp;
    auto at = [&](int index) { return sharp[size_t(fileOf(index))]; };
    auto of = [&](int index) { return std::vector<Frame>{at(index)}; };
    // A user looks at a picture for a moment before the next step: the decodes ahead are done.
    auto look = [&] {
        screen.Steady();
        QThread::msleep(1000);
    };
    screen.Watch(
        "back to the first",
        [&] {
            for (int i = 0; i < 4; ++i)
                input.Tap("Left");
        },
        {}, of(0));
    look();

    // Steps forward and back.
    std::vector<Seen> next, back;
    for (int i = 0; i < 4 * Rounds; ++i) {
        next.push_back(screen.Watch(
            "next", [&] { input.Tap("Right"); }, at(i), of(i + 1)));
        look();
    }
    for (int i = 4 * Rounds; i > 0; --i) {
        back.push_back(screen.Watch(
            "previous", [&] { input.Tap("Left"); }, at(i), of(i - 1)));
        look();
    }

    const long rssAfterSteps = residentKB(sorvel.processId());

    // Jumps with the side menu open: a click on a far thumbnail, End, Home, Page Down, the chords.
    input.Tap("BackSpace");
    QThread::sleep(2); // the visible cells are decoded
    auto chord = [&](int button) {
        input.Move(600, 600);
        input.Button(2, true);
        input.Click(600, 600, button);
        input.Button(2, false);
    };
    std::vector<Seen> click, end, home, pageDown, toLast, toFirst, menu;
    // A jump measured; then, once the program is idle again, a decode of its picture timed.
    auto measure = [&](std::vector<Seen>& into, const char* what, const std::function<void()>& act,
                       const Frame& old, const std::vector<Frame>& to) {
        into.push_back(screen.Watch(what, act, old, to));
        look();
        into.back().Decode = decodeOf(into.back().Final);
    };
    const int lastSlide = PictureCount - 1;
    const auto clickTheEighth = [&] { input.Click(1860, 750, 1); };
    const auto tapEnd = [&] { input.Tap("End"); };
    const auto tapHome = [&] { input.Tap("Home"); };
    const auto tapPageDown = [&] { input.Tap("Next"); };
    const auto chordToTheLast = [&] { chord(3); };
    const auto chordToTheFirst = [&] { chord(1); };
    const auto tapBackspace = [&] { input.Tap("BackSpace"); };
    for (int r = 0; r < Rounds; ++r) {
        measure(click, "click", clickTheEighth, at(0), of(7));
        measure(end, "End", tapEnd, at(7), of(lastSlide));
        measure(home, "Home", tapHome, at(lastSlide), of(0));
        // A page down lands on slide 9 or 10, which differ from slide 0 but not from each other.
        measure(pageDown, "Page Down", tapPageDown, at(0), {sharp[1], sharp[2], sharp[3]});
        input.Tap("Right"); // to a picture unlike the last one
        look();
        measure(toLast, "chord to the last", chordToTheLast, screen.Now(), of(lastSlide));
        measure(toFirst, "chord to the first", chordToTheFirst, at(lastSlide), of(0));
        // The menu closed and opened: the picture stays, never black.
        Seen m = screen.Watch("menu", tapBackspace, at(0), {}, 500);
        m.Black += screen.Watch("menu", tapBackspace, at(0), {}, 500).Black;
        menu.push_back(m);
        look();
    }
    input.Tap("BackSpace");

    // A held key: -> pressed, repeated by the server after 40 ms every 40 ms (9 presses at 25 a
    // second), let go 20 ms after the ninth press. Preview: the first frame after the ninth press
    // that is no picture's sharp frame (when nothing of the last picture is at hand, none comes and
    // its sharp frame counts); sharp: the last change, once nothing has changed for half a second.
    input.Repeat(40, 40);
    // Holds -> for `holdMs` from now; `changed(frame, ms)` hears every change of the frame, until the
    // picture has changed after the release and then stayed for half a second. The frame it ends
    // on is `last`; black time, the last change's time (ms from the press) and the trace are kept.
    struct Hold {
        double Black = 0, Changed = 0;
        Frame Last;
        QString Trace;
    };
    auto hold = [&](double holdMs, const std::function<void(const Frame&, double)>& changed) {
        Hold h;
        h.Last = screen.Now();
        const double down = screen.Clock(), release = down + holdMs;
        double lastPoll = down, changedAt = down;
        bool up = false;
        input.Key("Right", true);
        for (double t = down; t - down < holdMs + 10000 && (changedAt < release || t - changedAt < 500);
             t = screen.Clock()) {
            if (!up && t >= release) {
                input.Key("Right", false);
                up = true;
                h.Trace += QString(" up@%1").arg(t - down, 0, 'f', 0);
            }
            const Frame f = screen.Now();
            const double now = screen.Clock();
            if (black(f)) h.Black += now - lastPoll;
            lastPoll = now;
            if (f != h.Last) {
                h.Last = f;
                changedAt = now;
                h.Trace +=
                    QString(" %1%2@%3").arg(screen.Kind(f)).arg(screen.Nearest(f)).arg(now - down, 0, 'f', 0);
                changed(f, now - down);
            }
            QThread::msleep(PollMs);
        }
        h.Changed = changedAt - down;
        return h;
    };
    // After a hold, once the program is idle again: a decode of the picture it stopped on.
    auto settle = [&](Seen& seen, const Hold& h, const char* what) {
        QThread::msleep(1000);
        seen.Decode = decodeOf(screen.Kind(h.Last));
        screen.Trace(what, h.Trace);
    };

    // The nine presses.
    std::vector<Seen> held;
    for (int r = 0; r < Rounds; ++r) {
        screen.Steady();
        Seen seen;
        const double ninth = 320, release = 340;
        const Hold h = hold(release, [&](const Frame& f, double at) {
            if (screen.Kind(f) == 'p' && at >= ninth && seen.Preview < 0) seen.Preview = at - ninth;
        });
        seen.Black = h.Black;
        if (seen.Preview < 0) seen.Preview = h.Changed - ninth;
        seen.Sharp = h.Changed - release;
        settle(seen, h, "held key");
        held.push_back(seen);
    }

    // A key held for 1.5 s from the first picture (about 37 presses at 25 a second): how many of
    // the pictures passed over appeared, and how soon. A new picture is counted when the frame
    // becomes nearest to another file than the frame before (neighbours are different files; two
    // shown pictures of the same file with the ones between skipped count once, so the count is a
    // lower bound). Preview: from the last press to the first frame of the picture it stops on.
    const double holdMs = 1500;
    const int presses = 1 + int((holdMs - 40) / 40);
    const double lastPress = 40.0 * (presses - 1);
    std::vector<double> appeared, gaps;
    std::vector<Seen> longHeld;
    for (int r = 0; r < Rounds; ++r) {
        input.Tap("Home");
        screen.Steady();
        Seen seen;
        int shownFile = screen.Nearest(screen.Now()), count = 0;
        double lastNew = 0;
        const Hold h = hold(holdMs, [&](const Frame& f, double at) {
            const int file = screen.Nearest(f);
            if (file != shownFile && at <= holdMs) {
                ++count;
                gaps.push_back(at - lastNew);
                lastNew = at;
            }
            if (file != shownFile && at >= lastPress && seen.Preview < 0) seen.Preview = at - lastPress;
            shownFile = file;
        });
        seen.Black = h.Black;
        if (seen.Preview < 0) seen.Preview = h.Changed - lastPress;
        seen.Sharp = h.Changed - holdMs;
        appeared.push_back(count);
        settle(seen, h, "held 1.5 s");
        longHeld.push_back(seen);
    }
    const long rssAfterHold = residentKB(sorvel.processId());
    input.Repeat(660, 40); // the server's default

    const long rss = residentKB(sorvel.processId());
    sorvel.kill();
    sorvel.waitForFinished();
    references();
    const double fullMs = medianOf(full), fittedMs = medianOf(fitted);
    std::printf("== %s: %d pictures of 24 MP, full screen 1920 x 1080, the screen read every %d ms\n", kind,
                PictureCount, PollMs);
    std::printf(
        "references: full decode %.1f ms, fitted decode %.1f ms, an eighth %.1f ms; load average %.2f "
        "before, %.2f after; program resident %ld MB after the steps, %ld MB at the end\n",
        fullMs, fittedMs, medianOf(quick), loadBefore, loadAverage(), rssAfterSteps / 1024, rss / 1024);
    report("next step", next, fittedMs);
    report("previous step", back, fittedMs);
    std::printf("  steps against a full decode: next %.3f, previous %.3f (goal <= 0.25)\n",
                medianOf(each(next, &Seen::Sharp)) / fullMs, medianOf(each(back, &Seen::Sharp)) / fullMs);
    report("click on a far thumbnail", click, fittedMs);
    report("End in the strip", end, fittedMs);
    report("Home in the strip", home, fittedMs);
    report("Page Down in the strip", pageDown, fittedMs);
    report("chord to the last", toLast, fittedMs);
    report("chord to the first", toFirst, fittedMs);
    std::printf(
        "%-28s black %4.0f ms (worst of %zu)\n", "menu closed and opened",
        [&] {
            const std::vector<double> v = each(menu, &Seen::Black);
            return *std::max_element(v.begin(), v.end());
        }(),
        menu.size());
    report("held key, 9 presses", held, fittedMs);
    std::printf("  (held key: preview from the ninth press, sharp from the release)\n");
    report("held key, 1.5 s", longHeld, fittedMs);
    std::printf("  pictures passed over that appeared while held: %.0f of about %d (median of %d; "
                "at least), one new every %.0f ms (median); resident after %ld MB\n",
                medianOf(appeared), presses, Rounds, gaps.empty() ? 0.0 : medianOf(gaps),
                rssAfterHold / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::ownThumbnailCache();
    QCoreApplication app(argc, argv);
    const QString data = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SORVEL_BENCH_DATA);
    Input input;
    if (!input.Open()) {
        std::fprintf(stderr,
                     "needs an X server with XTEST (run under xvfb-run -s \"-screen 0 1920x1080x24\")\n");
        return 1;
    }
    int rc = run(data, "p24_*.jpg", "pictures without an EXIF thumbnail", input);
    if (rc == 0) rc = run(data, "x24_*.jpg", "pictures with the camera's EXIF thumbnail (160 x 107)", input);
    return rc;
}
