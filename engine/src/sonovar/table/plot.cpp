// The plot launcher shared by plottable and fplot.
#include "plot.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Removes the files once the program is done with them; a plot may stay up
// for its whole pause, so nobody waits for it here.
void reapLater(pid_t pid, std::string data, std::string commands) {
    try {
        std::thread([pid, data, commands]() {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            unlink(data.c_str());
            unlink(commands.c_str());
        }).detach();
    } catch (const std::system_error &) {
        // The command file's own removal line still cleans up after a plot
        // the program could read.
    }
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
    pid_t pid;
    const int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
    if (err != 0) {
        discard();
        return die(category, "Can't start \"%s\": %s.", gProgram.c_str(), std::strerror(err));
    }
    reapLater(pid, data, commands);
    return 0;
}
