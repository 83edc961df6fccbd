// The plot launcher shared by plottable and fplot.
#include "plot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "message.h"

extern char **environ;

namespace {

std::string gProgram = "gnuplot";
bool gStartProgram = true;
std::string gLastText;

const char kOnePlotText[] =
    "The previous plot is still showing; plots are shown one at a time, so this one is skipped.";

// The one plot program that may run at a time. A plain mutex and pid: a
// watcher thread still waiting may use them while the process ends.
std::mutex gRunningLock;
pid_t gRunningPid = -1;
bool gRunningWatched = false;

// Under gRunningLock: true when a plot program is still running.
bool plotRunning() {
    if (gRunningPid < 0) return false;
    if (!gRunningWatched) {
        // No watcher could be started: look without waiting.
        int status;
        if (waitpid(gRunningPid, &status, WNOHANG) == 0) return true;
        gRunningPid = -1;
        return false;
    }
    return true;
}

// Under gRunningLock: `pid` becomes the running plot. A plot may stay up
// for its whole pause, so nobody waits for it here: a watcher reaps it.
void watch(pid_t pid) {
    gRunningPid = pid;
    try {
        std::thread([pid]() {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            std::lock_guard<std::mutex> hold(gRunningLock);
            if (gRunningPid == pid) gRunningPid = -1;
        }).detach();
        gRunningWatched = true;
    } catch (const std::system_error &) {
        gRunningWatched = false;
    }
}

// True, after a warning under `category`, when a plot program is still
// running: plots are shown one at a time.
bool previousPlotShowing(const char *category) {
    {
        std::lock_guard<std::mutex> hold(gRunningLock);
        if (!plotRunning()) return false;
    }
    sonovar_warn(category, "%s", kOnePlotText);
    return true;
}

// The whole of `f`, from its start.
std::string contents(FILE *f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

}  // namespace

bool plot_style_is_safe(const char *style) {
    if (!style) return true;
    for (const char *c = style; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (std::isalnum(u) || std::strchr(" ,.-_'\"", *c)) continue;
        return false;
    }
    // gnuplot runs shell commands through its system() function.
    std::string lower(style);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("system") == std::string::npos;
}

void set_plot_program(const char *program) {
    gStartProgram = program != nullptr;
    if (program) gProgram = program;
}

std::string last_plot_text() { return gLastText; }

int start_plot(const char *category, int *counter, const char *title, const char *style, int pause,
               PlotDataWriter write, const void *context) {
    if (!style) style = "";
    if (gStartProgram && previousPlotShowing(category)) return -1;
    if (!plot_style_is_safe(style))
        return die(category,
                   "Plot commands may hold only letters, digits, blanks and the "
                   "characters , . - _ ' \" (and not the word \"system\").");

    // The program's standard input: a file removed as it is made, so that
    // it has no name to guess, to replace or to leave behind, and that the
    // program can read whole however long the data and whenever the host
    // ends. A pipe would hold the score's thread on the program for any
    // table longer than its buffer.
    FILE *f = std::tmpfile();
    if (!f) return die(category, "Can't make temp files for gnuplot.");
    fcntl(fileno(f), F_SETFD, FD_CLOEXEC);
    // Without a display, text on standard output; with one, gnuplot's own
    // window terminal, or text when it was built without one.
    const char *display = std::getenv("DISPLAY");
    const bool window = display && *display;
    std::fputs(window ? "if (GPVAL_TERM eq \"unknown\") set term dumb\n" : "set term dumb\n", f);
    std::fprintf(f, "set title \"%s\"\nset grid\nplot '-' notitle %s\n", title, style);
    const int written = write(f, context);
    if (written <= 0) {
        std::fclose(f);
        return die(category, "Cannot print this kind of table");
    }
    ++*counter;
    // Text is shown at once: only a window is held up for the pause.
    std::fputs("e\n", f);
    if (window) std::fprintf(f, "pause %d\n", pause);
    if (std::fflush(f) != 0 || lseek(fileno(f), 0, SEEK_SET) != 0) {
        std::fclose(f);
        return die(category, "Can't open temp files for gnuplot.");
    }
    if (!gStartProgram) {
        gLastText = contents(f);
        std::fclose(f);
        return 0;
    }

    // -d: the user's start-up file could change what the plot does.
    char *argv[] = {const_cast<char *>(gProgram.c_str()), const_cast<char *>("-d"), nullptr};
    posix_spawn_file_actions_t actions;
    int err = posix_spawn_file_actions_init(&actions);
    bool busy = false;
    if (err == 0) {
        err = posix_spawn_file_actions_adddup2(&actions, fileno(f), 0);
        if (err == 0) {
            // Checked again with the start, so that no two calls start two
            // programs. No message is given under the lock.
            std::lock_guard<std::mutex> hold(gRunningLock);
            pid_t pid;
            busy = plotRunning();
            if (!busy && (err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ)) == 0)
                watch(pid);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    std::fclose(f);
    if (busy) {
        sonovar_warn(category, "%s", kOnePlotText);
        return -1;
    }
    if (err != 0) return die(category, "Can't start \"%s\": %s.", gProgram.c_str(), std::strerror(err));
    return 0;
}
