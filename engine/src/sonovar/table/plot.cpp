// The plot launcher shared by plottable and fplot.
#include "plot.h"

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
char gLastData[64];
char gLastCommands[64];

const char kDataPattern[] = "/tmp/sonovar_plot_data_XXXXXX";
const char kCommandPattern[] = "/tmp/sonovar_plot_cmds_XXXXXX";
const char kOnePlotText[] =
    "The previous plot is still showing; plots are shown one at a time, so this one is skipped.";

// The one plot program that may run at a time, and its two files. Plain
// arrays and a mutex with nothing to destroy: the clean-up at exit and a
// watcher thread still waiting may use them while the process ends.
std::mutex gRunningLock;
pid_t gRunningPid = -1;
bool gRunningWatched = false;
char gRunningData[64];
char gRunningCommands[64];

// Under gRunningLock.
void forgetRunning() {
    unlink(gRunningData);
    unlink(gRunningCommands);
    gRunningPid = -1;
}

// A plot may stay up for its whole pause, so nobody waits for it here: a
// watcher removes the files when the program ends, and the host's exit
// removes those of a plot still showing.
void removeAtExit() {
    std::lock_guard<std::mutex> hold(gRunningLock);
    if (gRunningPid >= 0) forgetRunning();
}

// Under gRunningLock: true when a plot program is still running.
bool plotRunning() {
    if (gRunningPid < 0) return false;
    if (!gRunningWatched) {
        // No watcher could be started: look without waiting.
        int status;
        if (waitpid(gRunningPid, &status, WNOHANG) == 0) return true;
        forgetRunning();
        return false;
    }
    return true;
}

// Under gRunningLock: `pid` becomes the running plot, with its files.
void watch(pid_t pid, const char *data, const char *commands) {
    static bool atExit = false;
    if (!atExit) atExit = std::atexit(removeAtExit) == 0;
    gRunningPid = pid;
    std::memcpy(gRunningData, data, sizeof kDataPattern);
    std::memcpy(gRunningCommands, commands, sizeof kCommandPattern);
    try {
        std::thread([pid]() {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            std::lock_guard<std::mutex> hold(gRunningLock);
            if (gRunningPid == pid) forgetRunning();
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

const char *last_plot_data_file() { return gLastData; }
const char *last_plot_command_file() { return gLastCommands; }

int start_plot(const char *category, int *counter, const char *title, const char *style, int pause,
               PlotDataWriter write, const void *context) {
    if (!style) style = "";
    if (gStartProgram && previousPlotShowing(category)) return -1;
    if (!plot_style_is_safe(style))
        return die(category,
                   "Plot commands may hold only letters, digits, blanks and the "
                   "characters , . - _ ' \" (and not the word \"system\").");

    char data[sizeof kDataPattern], commands[sizeof kCommandPattern];
    std::memcpy(data, kDataPattern, sizeof data);
    std::memcpy(commands, kCommandPattern, sizeof commands);
    const int dfd = mkstemp(data);
    const int cfd = dfd < 0 ? -1 : mkstemp(commands);
    if (dfd < 0 || cfd < 0) {
        if (dfd >= 0) {
            close(dfd);
            unlink(data);
        }
        return die(category, "Can't make temp files for gnuplot.");
    }
    auto discard = [&]() {
        unlink(data);
        unlink(commands);
    };
    FILE *df = fdopen(dfd, "w");
    FILE *cf = df ? fdopen(cfd, "w") : nullptr;
    if (!df || !cf) {
        if (df)
            std::fclose(df);
        else
            close(dfd);
        close(cfd);
        discard();
        return die(category, "Can't open temp files for gnuplot.");
    }

    const int written = write(df, context);
    std::fclose(df);
    if (written <= 0) {
        std::fclose(cf);
        discard();
        return die(category, "Cannot print this kind of table");
    }
    const int number = ++*counter;
    std::fprintf(cf,
                 "set term aqua %d\nset title \"%s\"\nset grid\nplot '%s' notitle %s\n"
                 "!rm '%s' '%s'\npause %d\n",
                 number, title, data, style, data, commands, pause);
    const bool ok = std::fclose(cf) == 0;
    std::memcpy(gLastData, data, sizeof data);
    std::memcpy(gLastCommands, commands, sizeof commands);
    if (!ok) {
        discard();
        return die(category, "Can't open temp files for gnuplot.");
    }
    if (!gStartProgram) return 0;

    char *argv[] = {const_cast<char *>(gProgram.c_str()), commands, nullptr};
    bool busy;
    int err = 0;
    {
        // Checked again with the start, so that no two calls start two
        // programs. No message is given under the lock: a fatal one may end
        // the process, whose exit clean-up takes the lock.
        std::lock_guard<std::mutex> hold(gRunningLock);
        pid_t pid;
        busy = plotRunning();
        if (!busy && (err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ)) == 0)
            watch(pid, data, commands);
    }
    if (busy || err != 0) discard();
    if (busy) {
        sonovar_warn(category, "%s", kOnePlotText);
        return -1;
    }
    if (err != 0) return die(category, "Can't start \"%s\": %s.", gProgram.c_str(), std::strerror(err));
    return 0;
}
