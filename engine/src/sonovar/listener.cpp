// The call listener: another program on this machine drives the engine with
// fixed-size binary call records over one TCP connection.
//
// A record is 8,296 bytes in the machine's byte order:
//   offset 0      100 bytes    the name, NUL-terminated
//   offset 100    8,192 bytes  1,024 doubles, or for the string commands up
//                              to 16 NUL-terminated strings in 512-byte slots
//   offset 8,292  int          the argument count
//
// Nothing from the wire is trusted: the name and every string slot are cut
// at their last byte, the count is bounded, a number that reads as a string
// id is refused (strings come only from string slots, interned here), and no
// failure ends the process.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Option.h"
#include "Sonovar.h"
#include "message.h"
#include "parse_lock.h"
#include "stringids.h"

namespace {

constexpr int kBasePort = 1102;
constexpr std::size_t kNameSize = 100;
constexpr std::size_t kArgsOffset = 100;
constexpr std::size_t kArgsSize = 8192;
constexpr std::size_t kCountOffset = 8292;
constexpr std::size_t kRecordSize = 8296;
constexpr std::size_t kSlotSize = 512;
constexpr int kMaxNumbers = static_cast<int>(kArgsSize / sizeof(double));  // 1,024
constexpr int kMaxStrings = static_cast<int>(kArgsSize / kSlotSize);       // 16
static_assert(kCountOffset == kArgsOffset + kArgsSize, "the count follows the arguments");
static_assert(kRecordSize == kCountOffset + sizeof(int), "the record ends with the count");

const char *const kTag = "sockit";

bool isStringCommand(const char *name) {
    static const char *const commands[] = {"rtinput", "rtoutput", "set_option", "bus_config", "load"};
    for (const char *c : commands)
        if (std::strcmp(name, c) == 0) return true;
    return false;
}

// The two forms strerror_r comes in.
[[maybe_unused]] const char *errorText(int, const char *buf) { return buf; }
[[maybe_unused]] const char *errorText(const char *text, const char *) { return text; }

const char *errorText(int err, char *buf, std::size_t size) {
    buf[0] = '\0';
    return errorText(strerror_r(err, buf, size), buf);
}

// A socket closed however the listener ends.
class Socket {
public:
    explicit Socket(int fd = -1) : _fd(fd) {}
    ~Socket() { reset(); }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int get() const { return _fd; }
    void reset(int fd = -1) {
        if (_fd >= 0) close(_fd);
        _fd = fd;
    }

private:
    int _fd;
};

// A set-up failure: the system's text, the listener's failure status, and
// the end of the thread (the caller closes the socket).
int setupFailed(const char *what) {
    std::perror(what);
    std::fflush(stdout);
    Sonovar::run_status = 3;
    return -1;
}

// The listener's sockets are not handed to programs the engine starts.
int closeOnExec(int fd) {
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

bool isLoopback(const sockaddr_in &peer) {
    return peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
}

// Listens on 127.0.0.1 and accepts the one connection the listener serves;
// the listening socket is closed once it has it, so no second peer waits.
// -1 after a reported failure.
int acceptPeer(int port) {
    Socket listener(closeOnExec(socket(AF_INET, SOCK_STREAM, 0)));
    if (listener.get() < 0) return setupFailed("socket");
    // One record at a time; a refusal changes nothing that matters.
    const int receiveSize = static_cast<int>(kRecordSize);
    setsockopt(listener.get(), SOL_SOCKET, SO_RCVBUF, &receiveSize, sizeof receiveSize);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Loopback only: a peer can create notes and write files.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return setupFailed("bind");
    if (listen(listener.get(), 1) != 0) return setupFailed("listen");

    for (;;) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = closeOnExec(accept(listener.get(), reinterpret_cast<sockaddr *>(&peer), &size));
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return setupFailed("accept");
        }
        if (isLoopback(peer)) return fd;
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        rterror(kTag, "Refused a connection from %s: only this machine may call the engine.", text);
        close(fd);
    }
}

enum class ReadResult { Record, Closed, Failed };

// Reads one whole record; a short read waits for the rest. The connection
// ends when the peer goes or a read fails other than by an interruption.
ReadResult readRecord(int fd, unsigned char *record) {
    std::size_t got = 0;
    while (got < kRecordSize) {
        const ssize_t n = read(fd, record + got, kRecordSize - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            SonovarMain::listener_bytes += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            char buf[128];
            rterror(kTag, "Reading a call record failed (%s); the listener ends.",
                    errorText(errno, buf, sizeof buf));
            return ReadResult::Failed;
        }
        if (got > 0) {
            rterror(kTag, "The connection ended inside a call record (%zu of %zu bytes); the listener ends.",
                    got, kRecordSize);
            return ReadResult::Failed;
        }
        sonovar_advise(kTag, "The connection was closed; the listener ends.");
        return ReadResult::Closed;
    }
    return ReadResult::Record;
}

// True when an option text, blanks removed, names exit_on_error in any case.
bool namesExitOnError(const char *text) {
    std::string squeezed;
    for (const char *p = text; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)))
            squeezed += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return squeezed.find("exit_on_error") != std::string::npos;
}

// One record on its way to the dispatcher.
struct Call {
    std::vector<unsigned char> record = std::vector<unsigned char>(kRecordSize);
    std::vector<double> values = std::vector<double>(kMaxNumbers);
    char name[kNameSize] = {};
    int count = 0;
    bool strings = false;
};

// Runs under the parse lock: the numbers are checked (or the strings
// interned) and the call dispatched.
void dispatchCall(void *arg) {
    Call &call = *static_cast<Call *>(arg);
    const unsigned char *args = call.record.data() + kArgsOffset;
    if (call.strings) {
        for (int i = 0; i < call.count; ++i) {
            const char *text = reinterpret_cast<const char *>(args + kSlotSize * i);
            // The peer may not make errors end the process.
            if (std::strcmp(call.name, "set_option") == 0 && namesExitOnError(text)) {
                rterror(kTag, "Call record \"%s\" refused: exit_on_error cannot be set by a call record.",
                        call.name);
                return;
            }
        }
        for (int i = 0; i < call.count; ++i) {
            call.values[i] = string_to_id(reinterpret_cast<const char *>(args + kSlotSize * i), kTag);
            if (call.values[i] == 0) return;  // the table of string ids had no room, and said so
        }
    } else {
        for (int i = 0; i < call.count; ++i) {
            // Offset 100 is not 8-byte aligned.
            std::memcpy(&call.values[i], args + sizeof(double) * i, sizeof(double));
            if (string_from_id(call.values[i])) {
                rterror(kTag,
                        "Call record \"%s\" refused: argument %d reads as a string; strings come only in the "
                        "string form of the string commands.",
                        call.name, i);
                return;
            }
        }
    }
    try {
        dispatch(call.name, call.values.data(), call.count, nullptr);
    } catch (...) {
        report_failed_call(call.name, "the call");
    }
}

enum class Next { Read, End };

// Handles the record in `call.record`. The configuration phase is the only
// one that runs the string commands.
Next handleRecord(Call &call, bool configuring) {
    unsigned char *record = call.record.data();
    record[kNameSize - 1] = '\0';
    std::memcpy(call.name, record, kNameSize);
    const char *name = call.name;

    if (std::strcmp(name, "Sonovar_off") == 0) {
        std::fputs("Sonovar termination cmd received.\n", stdout);
        Sonovar::run_status = 1;
        return Next::End;
    }
    if (std::strcmp(name, "Sonovar_panic") == 0) {
        std::fputs("Sonovar panic cmd received...\n", stdout);
        Sonovar::run_status = 2;
        std::fputs("Resuming normal mode\n", stdout);
        Sonovar::run_status = 0;
        return Next::Read;
    }

    int count = 0;
    std::memcpy(&count, record + kCountOffset, sizeof count);
    call.strings = isStringCommand(name);
    const int limit = call.strings ? kMaxStrings : kMaxNumbers;
    if (count < 0 || count > limit) {
        rterror(kTag, "Call record \"%s\" refused: its argument count %d is not within 0 to %d.", name, count,
                limit);
        return Next::Read;
    }
    if (call.strings && !configuring) {
        sonovar_warn(kTag, "Call record \"%s\" ignored: string commands run only in the configuration phase.",
                     name);
        return Next::Read;
    }
    call.count = count;
    if (call.strings)
        for (int i = 0; i < kMaxStrings; ++i) record[kArgsOffset + kSlotSize * (i + 1) - 1] = '\0';
    orvo_run_as_parse(dispatchCall, &call);
    return Next::Read;
}

int serve(int fd) {
    Call call;
    bool configuring = SonovarMain::noParse != 0;
    for (;;) {
        int configured = 0;
        if (configuring) {
            std::lock_guard<std::mutex> guard(Sonovar::audio_config_lock);
            configured = Sonovar::audio_config;
        }
        const ReadResult read = readRecord(fd, call.record.data());
        if (read != ReadResult::Record) return read == ReadResult::Closed ? 0 : -1;
        const Next next = handleRecord(call, configuring);
        ++SonovarMain::listener_records;
        if (next == Next::End) return 0;
        if (configured) configuring = false;
    }
}

}  // namespace

std::atomic<long long> SonovarMain::listener_bytes{0};
std::atomic<long long> SonovarMain::listener_records{0};

int SonovarMain::sockit(void *) {
    try {
        const long port = static_cast<long>(kBasePort) + socknew;
        if (port < 1 || port > 65535) {
            rterror(kTag, "Port %ld is out of range.", port);
            run_status = 3;
            return -1;
        }
        Socket peer(acceptPeer(static_cast<int>(port)));
        if (peer.get() < 0) return -1;
        return serve(peer.get());
    } catch (...) {
        report_failed_call(kTag, "the listener");
        return -1;
    }
}
