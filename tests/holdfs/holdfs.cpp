// holdfs: a read-only mirror of one folder whose reads can be held, to play a disk or a network share
// that stops answering. Stat and readlink always answer at once, as a share's cached metadata does;
// only reads wait (and opens, with --hold-open; folder listings, with --hold-list).
//
//   holdfs [--hold-open] [--hold-list] [--status FILE] SOURCE MOUNTPOINT
//
// SIGUSR1 holds, SIGUSR2 releases; SIGTERM, SIGINT and SIGHUP release whatever waits, unmount and end.
// FILE, when given, is replaced whole (written beside it, then renamed) at every change:
//
//   mounted 1
//   held 0
//   waiting 0
//   reads 0
//
// so that a test, after a signal, waits for the file to say it was taken ("held 1"), and waits for
// "waiting 1" before it acts on a blocked read, instead of sleeping for a guessed time. `reads` counts
// the read requests that reached holdfs. holdfs ends with the process that started it, so a test that
// crashes leaves no mount behind.
#define FUSE_USE_VERSION 312
#include <fuse.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

int Source = -1; // the mirrored folder: every path is taken against it, wherever holdfs was started
bool HoldOpen = false;
bool HoldList = false;
std::string StatusPath;

std::mutex Lock; // guards all below
std::condition_variable Changed;
bool Mounted = false;
bool Held = false;
bool Closing = false; // set once, when holdfs ends: nothing waits from then on
bool LoopDone = false;
int Waiting = 0;
long Reads = 0;

// Called with Lock held, so that the file's versions follow the changes in order.
void WriteStatus() {
    if (StatusPath.empty()) return;
    const std::string next = StatusPath + ".new";
    FILE* f = std::fopen(next.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "mounted %d\nheld %d\nwaiting %d\nreads %ld\n", Mounted, Held, Waiting, Reads);
    if (std::fclose(f) == 0) std::rename(next.c_str(), StatusPath.c_str());
}

// A request that may be held. A held one keeps one of the loop's threads (see MaxThreads). It also
// keeps its file, or the path being opened, in use, so the mount cannot go away under it: the loop
// ends only through Control, which releases first.
void Arrive(bool isRead) {
    std::unique_lock l(Lock);
    Reads += isRead;
    if (!Held || Closing) {
        if (isRead) WriteStatus();
        return;
    }
    ++Waiting;
    WriteStatus();
    Changed.wait(l, [] { return !Held || Closing; });
    --Waiting;
    WriteStatus();
}

const char* Relative(const char* path) {
    return path[1] ? path + 1 : ".";
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    const int r = fi ? fstat(int(fi->fh), st) : fstatat(Source, Relative(path), st, AT_SYMLINK_NOFOLLOW);
    return r == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buf, size_t size) {
    const ssize_t n = readlinkat(Source, Relative(path), buf, size - 1);
    if (n < 0) return -errno;
    buf[n] = '\0';
    return 0;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (HoldList) Arrive(false);
    const int fd = openat(Source, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int e = errno;
        close(fd);
        return -e;
    }
    // Offset 0 throughout: libfuse collects the whole listing and pages it to the kernel itself.
    while (const dirent* e = readdir(dir)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = DTTOIF(e->d_type);
        if (fill(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0))) break;
    }
    closedir(dir);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    if (HoldOpen) Arrive(false);
    const int fd = openat(Source, Relative(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    fi->fh = uint64_t(fd);
    // No page cache: every read reaches Read, so none is answered from memory while held.
    fi->direct_io = 1;
    return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    Arrive(true);
    const ssize_t n = pread(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int Release(const char*, fuse_file_info* fi) {
    close(int(fi->fh));
    return 0;
}

int StatFs(const char*, struct statvfs* st) {
    return fstatvfs(Source, st) == 0 ? 0 : -errno;
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
    cfg->use_ino = 1; // the source's inode numbers, by which a viewer knows a folder seen before
    // Nothing kept in the kernel: a change to the source shows at once, and every read comes here.
    cfg->entry_timeout = cfg->negative_timeout = cfg->attr_timeout = 0;
    cfg->direct_io = 1;
    std::lock_guard l(Lock);
    Mounted = true; // the kernel has shaken hands: from now on the mount answers
    WriteStatus();
    return nullptr;
}

// Taken on a thread of its own with sigwait, so that holding and releasing are plain code under the
// lock rather than work in a signal handler.
void Control(fuse* fs, pthread_t loop, sigset_t signals) {
    for (;;) {
        int sig = 0;
        sigwait(&signals, &sig);
        std::unique_lock l(Lock);
        if (sig == SIGUSR1 || sig == SIGUSR2) {
            Held = sig == SIGUSR1 && !Closing;
            WriteStatus();
            Changed.notify_all();
            continue;
        }
        Closing = true;
        Held = false;
        WriteStatus();
        Changed.notify_all();
        // fuse_exit only marks the session; the loop's thread sees the mark when it wakes, so it is
        // woken until it has returned: one signal could come just before it starts to wait.
        while (!LoopDone) {
            fuse_exit(fs);
            pthread_kill(loop, SIGRTMIN);
            Changed.wait_for(l, std::chrono::milliseconds(50));
        }
        return;
    }
}

// Held requests each keep a thread; libfuse's default of 10 could leave none for stat and listings.
constexpr unsigned MaxThreads = 64;

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--hold-open") == 0) {
            HoldOpen = true;
        } else if (std::strcmp(argv[arg], "--hold-list") == 0) {
            HoldList = true;
        } else if (std::strcmp(argv[arg], "--status") == 0 && arg + 1 < argc) {
            StatusPath = argv[++arg];
        } else {
            break;
        }
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: holdfs [--hold-open] [--hold-list] [--status FILE] SOURCE MOUNTPOINT\n");
        return 2;
    }
    const char* source = argv[arg];
    const char* mountpoint = argv[arg + 1];

    // A test that dies leaves no mount: its end is our SIGTERM.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    Source = open(source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Source < 0) {
        std::fprintf(stderr, "holdfs: %s: %s\n", source, std::strerror(errno));
        return 1;
    }

    // Blocked before any thread starts, so that every thread inherits the mask and only Control
    // takes these signals.
    sigset_t signals;
    sigemptyset(&signals);
    for (int sig : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, sig);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // The wake-up signal only has to interrupt the loop's wait, hence a handler that does nothing.
    struct sigaction wake {};
    wake.sa_handler = [](int) {};
    sigaction(SIGRTMIN, &wake, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.open = Open;
    ops.read = Read;
    ops.statfs = StatFs;
    ops.release = Release;
    ops.readdir = ReadDir;
    ops.init = Init;

    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    fuse_opt_add_arg(&args, argv[0]);
    fuse_opt_add_arg(&args, "-o");
    fuse_opt_add_arg(&args, "ro,default_permissions,fsname=holdfs,subtype=holdfs");
    fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!fs) return 1;
    if (fuse_mount(fs, mountpoint) != 0) {
        fuse_destroy(fs);
        return 1;
    }

    std::thread control(Control, fs, pthread_self(), signals);
    fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, MaxThreads);
    const int result = fuse_loop_mt(fs, config);
    {
        std::lock_guard l(Lock);
        LoopDone = true;
        Changed.notify_all();
    }
    // Control still waits for a signal when the loop ended because the mount was taken away.
    pthread_kill(control.native_handle(), SIGTERM);
    control.join();

    fuse_unmount(fs);
    {
        std::lock_guard l(Lock);
        Mounted = false;
        WriteStatus();
    }
    fuse_destroy(fs);
    fuse_loop_cfg_destroy(config);
    fuse_opt_free_args(&args);
    close(Source);
    return result == 0 ? 0 : 1;
}
