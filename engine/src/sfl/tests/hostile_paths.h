// Names a score may give the engine to read or write that it must refuse:
// an existing file, a link to a file outside the folder, a FIFO, a device
// that never ends and standard input on a pipe; and two checks that run a
// reader or a writer against all of them.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace hostile {

constexpr char kKept[] = "kept\n";

// A whole file, empty when it cannot be read.
inline std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder holding `existing` (a regular file), `link` (a symbolic
// link to `target`, a file in a second folder), `dangling` (a link to
// `unmade`, a name in the second folder that does not exist) and `fifo`.
// Both folders go with their files.
class Paths {
public:
    Paths() {
        char a[] = "/tmp/sonovar_names_XXXXXX", b[] = "/tmp/sonovar_outside_XXXXXX";
        dir = mkdtemp(a) ? a : "/nonexistent";
        outside = mkdtemp(b) ? b : "/nonexistent";
        existing = dir + "/existing";
        target = outside + "/target";
        unmade = outside + "/unmade";
        link = dir + "/link";
        dangling = dir + "/dangling";
        fifo = dir + "/fifo";
        std::ofstream(existing, std::ios::binary) << kKept;
        std::ofstream(target, std::ios::binary) << kKept;
        EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
        EXPECT_EQ(symlink(unmade.c_str(), dangling.c_str()), 0);
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    ~Paths() { std::system(("rm -rf '" + dir + "' '" + outside + "'").c_str()); }
    Paths(const Paths &) = delete;
    Paths &operator=(const Paths &) = delete;

    std::string fresh(const char *name) const { return dir + "/" + name; }
    // Nothing was written to the existing file, through the links, or
    // created where the dangling link points.
    bool untouched() const {
        return contents(existing) == kKept && contents(target) == kKept && access(unmade.c_str(), F_OK) != 0;
    }

    std::string dir, outside, existing, target, unmade, link, dangling, fifo;
};

// While it lives, standard input is a pipe holding kKept, its writing end
// closed.
class StdinOnAPipe {
public:
    StdinOnAPipe() : _saved(dup(0)) {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        EXPECT_EQ(write(p[1], kKept, sizeof kKept - 1), ssize_t(sizeof kKept - 1));
        close(p[1]);
        dup2(p[0], 0);
        close(p[0]);
    }
    ~StdinOnAPipe() {
        dup2(_saved, 0);
        close(_saved);
    }
    StdinOnAPipe(const StdinOnAPipe &) = delete;
    StdinOnAPipe &operator=(const StdinOnAPipe &) = delete;

    // Nothing has been read from it yet.
    bool unread() const {
        char buf[sizeof kKept] = {};
        return read(0, buf, sizeof buf) == ssize_t(sizeof kKept - 1) && std::strcmp(buf, kKept) == 0;
    }

private:
    int _saved;
};

// Opens the other end of `fifo` for an instant if the test is still running
// after two seconds: code that waits on the FIFO then fails its test instead
// of hanging it. A writer so released finds no reader: SIGPIPE is ignored
// meanwhile.
class FifoRelease {
public:
    explicit FifoRelease(const std::string &fifo) : _oldPipe(signal(SIGPIPE, SIG_IGN)) {
        _thread = std::thread([this, fifo] {
            std::unique_lock<std::mutex> lock(_m);
            if (_cv.wait_for(lock, std::chrono::seconds(2), [this] { return _done; })) return;
            const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) close(fd);
        });
    }
    ~FifoRelease() {
        {
            std::lock_guard<std::mutex> lock(_m);
            _done = true;
        }
        _cv.notify_all();
        _thread.join();
        signal(SIGPIPE, _oldPipe);
    }
    FifoRelease(const FifoRelease &) = delete;
    FifoRelease &operator=(const FifoRelease &) = delete;

private:
    std::mutex _m;
    std::condition_variable _cv;
    bool _done = false;
    void (*_oldPipe)(int);
    std::thread _thread;
};

// `read(path)` is true when it read the file at `path`. Only regular files
// (and links to them) may be read, and nothing may wait on the way.
template <class Read>
void expectReadsOnlyRegularFiles(Read read) {
    Paths p;
    {
        FifoRelease release(p.fifo);
        EXPECT_FALSE(read(p.fifo)) << "a FIFO";
    }
    EXPECT_FALSE(read(std::string("/dev/zero"))) << "an endless device";
    {
        StdinOnAPipe in;
        EXPECT_FALSE(read(std::string("/dev/stdin"))) << "standard input on a pipe";
        EXPECT_TRUE(in.unread()) << "standard input was read";
    }
    EXPECT_FALSE(read(p.dir)) << "a folder";
}

// `write(path, clobber)` is true when it wrote the file at `path` with the
// clobber option as given. A new name is written; without clobber nothing
// that exists is replaced; with it only a regular file is, never through a
// link, and nothing waits on a FIFO.
template <class Write>
void expectWritesByTheRule(Write write) {
    Paths p;
    const std::string made = p.fresh("made");
    EXPECT_TRUE(write(made, false)) << "a new name";
    EXPECT_NE(contents(made), "");
    for (const std::string &name : {p.existing, p.link, p.dangling})
        EXPECT_FALSE(write(name, false)) << name << " without clobber";
    for (const std::string &name : {p.link, p.dangling, std::string("/dev/zero")})
        EXPECT_FALSE(write(name, true)) << name << " with clobber";
    for (bool clobber : {false, true}) {
        FifoRelease release(p.fifo);
        EXPECT_FALSE(write(p.fifo, clobber)) << "a FIFO, clobber " << clobber;
    }
    {
        StdinOnAPipe in;
        EXPECT_FALSE(write(std::string("/dev/stdin"), true)) << "standard input with clobber";
    }
    EXPECT_TRUE(p.untouched());
    EXPECT_TRUE(write(p.existing, true)) << "a regular file with clobber";
    EXPECT_NE(contents(p.existing), kKept);
    EXPECT_EQ(contents(p.target), kKept);
}

}  // namespace hostile
