// The call listener against clients on 127.0.0.1. Records are built byte by
// byte to the wire layout: a 100-byte name at 0, 1,024 doubles (or 16
// string slots of 512 bytes) at 100, the int count at 8,292; 8,296 bytes in
// all, as struct.pack('=100s1024di') lays them out in the Python client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Option.h"
#include "Sonovar.h"
#include "engine_fixture.h"
#include "message.h"
#include "stringids.h"

// Passed to posix_spawnp in runProgram, so the child program runs with the test process's own
// environment.
extern char **environ;

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;

// 100 bytes of name, 1,024 doubles of 8 bytes (8,192), and a 4-byte count: 100 + 8,192 + 4 =
// 8,296.
constexpr std::size_t kRecordSize = 8296;

// The name is cut at 100 bytes, so a 100-byte name keeps no NUL. Values past 1,024 are dropped.
// The count is written as given, so a test can send one that disagrees with the values (5,000 or
// -1). memcpy writes native byte order, which matches the '=' of the Python layout.
Bytes numbers(const std::string &name, const std::vector<double> &values, int count) {
    Bytes r(kRecordSize, 0);
    std::memcpy(r.data(), name.data(), std::min<std::size_t>(name.size(), 100));
    for (std::size_t i = 0; i < values.size() && i < 1024; ++i) std::memcpy(&r[100 + 8 * i], &values[i], 8);
    std::memcpy(&r[8292], &count, 4);
    return r;
}
// The usual record, whose count is the number of values given.
Bytes numbers(const std::string &name, const std::vector<double> &values) {
    return numbers(name, values, static_cast<int>(values.size()));
}

// Text i goes in the 512-byte slot at 100 + 512 * i; the 16 slots fill the same 8,192 bytes as the
// doubles. A text of 512 bytes leaves its slot with no NUL. A count of -1 means the number of
// texts; any other count is written as is, so 17 can be claimed with only 16 slots filled.
Bytes strings(const std::string &name, const std::vector<std::string> &texts, int count = -1) {
    Bytes r(kRecordSize, 0);
    std::memcpy(r.data(), name.data(), std::min<std::size_t>(name.size(), 100));
    for (std::size_t i = 0; i < texts.size() && i < 16; ++i)
        std::memcpy(&r[100 + 512 * i], texts[i].data(), std::min<std::size_t>(texts[i].size(), 512));
    if (count < 0) count = static_cast<int>(texts.size());
    std::memcpy(&r[8292], &count, 4);
    return r;
}

// The engine's messages so far (a copy: the listener may still write).
std::string messagesNow() {
    // Zero-filled, so anything snapshot leaves unwritten reads as the end of the messages.
    std::vector<char> buf(MMPrint::kBufferSize + 1, 0);
    const std::size_t n = MMPrint::snapshot(buf.data(), buf.size());
    std::string all;
    // Messages lie end to end, each ending in a NUL. Each step takes one and skips past its
    // terminator; a NUL where a message should start ends the walk.
    for (std::size_t i = 0; i < n && buf[i];) {
        const std::string m(&buf[i]);
        all += m;
        i += m.size() + 1;
    }
    return all;
}

// Matches may overlap, since each search starts one byte after the last match: "aa" in "aaa"
// counts 2.
int occurrences(const std::string &text) {
    const std::string all = messagesNow();
    int n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
}

// Polls `done` until it holds or `limit` has passed; whether it held.
template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    // Asked once more after the deadline, so a condition that came true during the last sleep
    // still counts.
    return done();
}

// Whether the listener has read `n` more bytes than `from` within five seconds.
bool bytesRead(long long from, long long n) {
    // listener_bytes is the listener's running total of bytes read, so `from` must be read before
    // the bytes are sent.
    return waitUntil([&] { return SonovarMain::listener_bytes >= from + n; }, 5s);
}

// Port 0 lets the system pick the port when the socket is bound.
sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// A port nobody listens on: the system picks one, and we let it go.
int freePort() {
    // The port is bound, read back with getsockname and released, for the listener to take later.
    // Any failure aborts, since no listener test can run without a port.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t n = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) != 0)
        std::abort();
    close(s);
    return ntohs(a.sin_port);
}

// Runs a program (argument vector, no shell) with its standard output in
// `out`; the exit status, or -1 when it did not end within `limit`.
int runProgram(const std::vector<std::string> &args, std::string *out, std::chrono::milliseconds limit) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the pipe's write end becomes standard output, and both original pipe
    // descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0], so "python3" needs no full path.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end. Otherwise read never sees end of file once the child
    // exits, and every run would end in the timeout.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        // An expired deadline, a poll with nothing ready in the time left, or a poll error all
        // count as a timeout.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = read(fds[0], buf, sizeof buf);
        // A read of 0 is end of file: the child has closed its output, normally by exiting.
        if (n <= 0) break;
        if (out) out->append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // A child past its deadline is killed before waitpid, so the wait cannot hang. The wait reaps
    // it either way.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that ended on a signal reports -1, as a timeout does.
    if (timedOut || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The listener on a thread of its own, on a free port, and one client.
class Listener {
public:
    // The listener's port is 1,102 plus socknew, so this setting puts it on `port`. With
    // `configure`, the listener starts in the phase where string commands such as set_option and
    // bus_config run, as the tests using Listener(true) expect.
    explicit Listener(bool configure = false) : port(freePort()), _state(std::make_shared<State>()) {
        SonovarMain::socknew = port - 1102;
        SonovarMain::noParse = configure ? 1 : 0;
        // The thread holds its own share of State, so a detached thread can still write done and
        // result after the Listener is destroyed.
        std::shared_ptr<State> state = _state;
        _thread = std::thread([state] {
            state->result = SonovarMain::sockit(app);
            state->done = true;
        });
    }
    // Closing the client ends a listener that is reading. If it has not ended after 2 s it may
    // still be waiting for a peer, so one is connected and closed. A thread still running after 5
    // s more is detached rather than joined, so the test does not hang.
    ~Listener() {
        closeClient();                                   // a listener still reading sees its peer go
        if (!waitEnded(2s) && connect()) closeClient();  // one still waiting for a peer
        if (waitEnded(5s))
            _thread.join();
        else
            _thread.detach();
    }
    bool connect() {
        // Up to 500 tries, 10 ms apart (about 5 s), while the listener thread binds and starts
        // listening.
        for (int i = 0; i < 500; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in a = loopback(port);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) {
                const int on = 1;
                // TCP_NODELAY sends each small write at once, so partial writes such as the first
                // 100 bytes reach the listener without waiting for more data.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                _client = fd;
                return true;
            }
            close(fd);
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    bool send(const unsigned char *bytes, std::size_t n) {
        while (n > 0) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
            // The loop resends whatever a partial write left.
            const ssize_t w = ::send(_client, bytes, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            bytes += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    bool send(const Bytes &record) { return send(record.data(), record.size()); }
    // Safe to call more than once: the descriptor is reset to -1 after closing.
    void closeClient() {
        if (_client >= 0) close(_client);
        _client = -1;
    }
    bool waitEnded(std::chrono::milliseconds limit) {
        return waitUntil([this] { return _state->done.load(); }, limit);
    }
    int result() const { return _state->result; }

    const int port;

private:
    // Written by the listener thread and read by the test thread, so both fields are atomic.
    struct State {
        std::atomic<bool> done{false};
        std::atomic<int> result{0};
    };
    std::shared_ptr<State> _state;
    std::thread _thread;
    int _client = -1;
};

// A record named Sonovar_off with no arguments, which ends the listener in the tests below.
const Bytes kOff = numbers("Sonovar_off", {});

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine();
        // Reset because tests check that run_status becomes 1 (after off) or 3 (port taken), or
        // stays 0.
        Sonovar::run_status = 0;
        Option::print(2);
    }
    void TearDown() override {
        // Drops the notes a test scheduled, so the next test starts on an empty schedule.
        flush_sched();
        Option::print(2);
    }
};

TEST_F(ListenerTest, ARecordSentInThreeWritesRunsOnceWhenWhole) {
    // At print level 5, cpsmidi prints its "cpsmidi:  69 " line, which the test counts.
    Option::print(5);
    Listener l;
    ASSERT_TRUE(l.connect());
    const Bytes r = numbers("cpsmidi", {69});
    const long long bytes = SonovarMain::listener_bytes, records = SonovarMain::listener_records;
    ASSERT_TRUE(l.send(r.data(), 100));
    // The listener's byte count confirms it has read each piece before the next is sent. The three
    // writes, 100, 4,900 and 3,296 bytes, reach it separately.
    ASSERT_TRUE(bytesRead(bytes, 100));
    ASSERT_TRUE(l.send(r.data() + 100, 4900));
    ASSERT_TRUE(bytesRead(bytes, 5000));  // 5,000 of 8,296 bytes are in
    EXPECT_EQ(records, SonovarMain::listener_records.load());
    EXPECT_EQ(0, occurrences("cpsmidi:"));
    ASSERT_TRUE(l.send(r.data() + 5000, r.size() - 5000));
    ASSERT_TRUE(l.send(kOff));
    ASSERT_TRUE(l.waitEnded(5s));
    EXPECT_EQ(0, l.result());
    EXPECT_EQ(1, occurrences("cpsmidi:  69 "));
}

TEST_F(ListenerTest, AnUnknownNameGivesTheUndefinedNameAdvice) {
    // Print level 4 is used so the undefined-name note appears.
    Option::print(4);
    Listener l;
    ASSERT_TRUE(l.connect());
    ASSERT_TRUE(l.send(numbers("no_such_call", {1})));
    ASSERT_TRUE(l.send(kOff));
    ASSERT_TRUE(l.waitEnded(5s));
    EXPECT_EQ(1, occurrences("Note: \"no_such_call\" is an undefined function or instrument."));
}

TEST_F(ListenerTest, MaxbangAtOneFifthOfASecondFiresInPull19) {
    // The bang's frame counts from engine time zero, so a process that has already rendered cannot
    // give block 19.
    if (Sonovar::elapsed != 0) GTEST_SKIP() << "needs a fresh engine (one test per process)";
    Listener l;
    ASSERT_TRUE(l.connect());
    ASSERT_TRUE(l.send(numbers("MAXBANG", {0.2})));
    ASSERT_TRUE(l.send(kOff));
    ASSERT_TRUE(l.waitEnded(5s));
    // 0.2 s = 8,820 frames, plus one block of 512: frame 9,332, which lies in
    // the 19th block of 512 (frames 9,216 to 9,727).
    int firedAt = 0;
    // Renders one block at a time, up to 25, and keeps the number of the first pull after which
    // check_bang holds.
    for (int pull = 1; pull <= 25 && !firedAt; ++pull) {
        sonovar_test::pull(1);
        if (check_bang()) firedAt = pull;
    }
    EXPECT_EQ(19, firedAt);
}

TEST_F(ListenerTest, OffPrintsItsLineEndsTheListenerAndLaterRecordsGoUnread) {
    Option::print(5);
    // The termination line goes to standard output, not into the engine's messages.
    testing::internal::CaptureStdout();
    const long long records = SonovarMain::listener_records;
    Listener l;
    ASSERT_TRUE(l.connect());
    ASSERT_TRUE(l.send(kOff));
    // The result is ignored: after off, the listener may already have closed the connection.
    l.send(numbers("cpsmidi", {70}));  // may fail: the listener closes
    const bool ended = l.waitEnded(5s);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_EQ(0, l.result());
    EXPECT_NE(std::string::npos, out.find("Sonovar termination cmd received.\n"));
    EXPECT_EQ(1, Sonovar::run_status);
    // Only the off record was counted; the cpsmidi record after it was never read.
    EXPECT_EQ(records + 1, SonovarMain::listener_records.load());  // it has ended: no more come
    EXPECT_EQ(0, occurrences("cpsmidi:"));
}

TEST_F(ListenerTest, PanicPrintsItsLinesAndTheListenerGoesOn) {
    Option::print(5);
    testing::internal::CaptureStdout();
    Listener l;
    ASSERT_TRUE(l.connect());
    ASSERT_TRUE(l.send(numbers("Sonovar_panic", {})));
    // The cpsmidi record after the panic still runs, so the listener kept reading.
    ASSERT_TRUE(l.send(numbers("cpsmidi", {69})));
    ASSERT_TRUE(l.send(kOff));
    const bool ended = l.waitEnded(5s);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_NE(std::string::npos, out.find("Sonovar panic cmd received...\nResuming normal mode\n"));
    EXPECT_EQ(1, occurrences("cpsmidi:  69 "));
}

TEST_F(ListenerTest, AFlushAskedForByARecordRunsAfterTheCall) {
    Option::print(5);
    // Gives the score a variable for the flush to act on.
    ASSERT_EQ(0, sonovar_test::parse("x = 1"));
    Listener l;
    ASSERT_TRUE(l.connect());
    ASSERT_TRUE(l.send(numbers("orvo_memflush", {})));
    ASSERT_TRUE(l.send(numbers("cpsmidi", {69})));
    ASSERT_TRUE(l.send(kOff));
    // Passing here shows the listener read the two records after the flush and reached off.
    ASSERT_TRUE(l.waitEnded(5s));  // it would wait for itself inside the call
    EXPECT_EQ(1, occurrences("cpsmidi:  69 "));
}

TEST_F(ListenerTest, BadRecordsAreRefusedAndTheNextRecordIsRead) {
    Option::print(5);
    // string_to_id gives a number that the engine reads as a string id, used by the last case.
    const double id = string_to_id("listener probe");
    struct Case {
        const char *what;
        Bytes record;
        std::string said;
    };
    const Case cases[] = {
        {"count 5,000", numbers("cpsmidi", {1}, 5000),
         "Call record \"cpsmidi\" refused: its argument count 5000 is not within 0 to 1024."},
        {"count -1", numbers("cpsmidi", {1}, -1),
         "Call record \"cpsmidi\" refused: its argument count -1 is not within 0 to 1024."},
        {"a 100-byte name with no NUL", numbers(std::string(100, 'Q'), {1}),
         "Note: \"" + std::string(99, 'Q') + "\" is an undefined function or instrument."},
        {"17 strings", strings("set_option", std::vector<std::string>(16, "print = 1"), 17),
         "Call record \"set_option\" refused: its argument count 17 is not within 0 to 16."},
        {"a 512-byte slot with no NUL", strings("bus_config", {"NOSUCH", std::string(512, 'b')}),
         "Call record \"bus_config\" ignored: string commands run only in the configuration phase."},
        {"a number in the string-id range", numbers("cpsmidi", {id}),
         "Call record \"cpsmidi\" refused: argument 0 reads as a string"},
    };
    Listener l;
    ASSERT_TRUE(l.connect());
    int k = 0;
    // Each bad record is followed by a good cpsmidi with its own note (60 to 65). The counts at
    // the end then show that every good record ran once.
    for (const Case &c : cases) {
        ASSERT_TRUE(l.send(c.record)) << c.what;
        ASSERT_TRUE(l.send(numbers("cpsmidi", {60.0 + k++}))) << c.what;
    }
    // Closing between whole records ends the listener with result 0. Compare the half-record case
    // below, which gives -1.
    l.closeClient();
    ASSERT_TRUE(l.waitEnded(5s));
    EXPECT_EQ(0, l.result());
    for (const Case &c : cases) EXPECT_EQ(1, occurrences(c.said)) << c.what;
    // The good record after each bad one ran, and nothing else did.
    EXPECT_EQ(6, occurrences("cpsmidi:  "));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(1, occurrences("cpsmidi:  " + std::to_string(60 + i) + " "));
    // None of the bad records changed the print level.
    EXPECT_EQ(5, Option::print());
    // pullTraverse still returns 1 for ten blocks: the engine keeps rendering.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(1, pullTraverse(nullptr, std::vector<short>(1024).data()));
}

TEST_F(ListenerTest, HalfARecordThenCloseEndsTheListener) {
    Listener l;
    ASSERT_TRUE(l.connect());
    const Bytes r = numbers("cpsmidi", {69});
    // 4,148 bytes is half of the 8,296-byte record, and the message reports both numbers.
    ASSERT_TRUE(l.send(r.data(), 4148));
    l.closeClient();
    ASSERT_TRUE(l.waitEnded(2s));
    EXPECT_EQ(-1, l.result());
    EXPECT_EQ(1, occurrences("The connection ended inside a call record (4148 of 8296 bytes)"));
    EXPECT_EQ(0, Sonovar::run_status);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(1, pullTraverse(nullptr, std::vector<short>(1024).data()));
}

TEST_F(ListenerTest, APortAlreadyTakenEndsTheThreadWithStatus3) {
    const int port = freePort();
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(port);
    // This socket holds the port, so the listener's bind fails.
    ASSERT_EQ(0, bind(taken, reinterpret_cast<const sockaddr *>(&a), sizeof a));
    ASSERT_EQ(0, listen(taken, 1));
    SonovarMain::socknew = port - 1102;
    testing::internal::CaptureStderr();
    int result = 0;
    // sockit runs without a Listener or client: with the bind failing, it returns at once and join
    // does not wait.
    std::thread t([&] { result = SonovarMain::sockit(app); });
    t.join();
    const std::string err = testing::internal::GetCapturedStderr();
    close(taken);
    EXPECT_EQ(-1, result);
    EXPECT_EQ(3, Sonovar::run_status);
    EXPECT_NE(std::string::npos, err.find("bind: ")) << err;
    // Rendering after the failure shows the process was not ended by it.
    sonovar_test::pull(2);  // the process lives on
}

// The local addresses listening on `port`, read where the kernel lists its TCP
// sockets ("127.0.0.1:1102", "[::]:1102"), so the test needs no outside tool.
std::vector<std::string> listeningOn(int port) {
    constexpr unsigned kListen = 0x0A;  // the kernel's number for TCP_LISTEN
    std::vector<std::string> found;
    for (const int family : {AF_INET, AF_INET6}) {
        const bool v4 = family == AF_INET;
        std::ifstream table(v4 ? "/proc/net/tcp" : "/proc/net/tcp6");
        if (!table) {
            if (v4) return {"(/proc/net/tcp unreadable)"};
            continue;  // a kernel without IPv6
        }
        // After a line of titles, one socket a line: "0: 0100007F:044E 00000000:0000 0A ...",
        // the local address and port, the peer's, the state, all in hexadecimal.
        std::string line;
        std::getline(table, line);
        while (std::getline(table, line)) {
            char hex[33] = {};
            unsigned localPort = 0, state = 0;
            // The format skips the slot field, reads up to 32 hex digits of address, then ':' and
            // the hex port. It skips the peer and reads the hex state. Lines with an address of
            // the wrong length for the family, a state other than listening, or another port are
            // passed over.
            if (std::sscanf(line.c_str(), "%*s %32[0-9A-Fa-f]:%x %*s %x", hex, &localPort, &state) != 3 ||
                std::strlen(hex) != (v4 ? 8u : 32u) || state != kListen ||
                localPort != static_cast<unsigned>(port))
                continue;
            // Each 32-bit word of the address is printed as the native integer
            // its bytes (in network order) make in memory.
            unsigned char address[16] = {};
            // Each 8-digit group is parsed and copied in native order. On a little-endian host,
            // "0100007F" is 0x0100007F, stored as bytes 7F 00 00 01, which inet_ntop shows as
            // 127.0.0.1.
            for (std::size_t w = 0; w < std::strlen(hex) / 8; ++w) {
                const auto word =
                    static_cast<std::uint32_t>(std::stoul(std::string(hex + 8 * w, 8), nullptr, 16));
                std::memcpy(address + 4 * w, &word, 4);
            }
            char text[INET6_ADDRSTRLEN] = {};
            if (!inet_ntop(family, address, text, sizeof text)) continue;
            const std::string shown = v4 ? std::string(text) : "[" + std::string(text) + "]";
            found.push_back(shown + ":" + std::to_string(port));
        }
    }
    return found;
}

TEST_F(ListenerTest, ARunningListenerListensOn127001Only) {
    Listener l;
    std::vector<std::string> found;
    // Polls up to 200 times, 10 ms apart, because the listener thread may not be listening yet.
    for (int i = 0; i < 200 && found.empty(); ++i) {
        found = listeningOn(l.port);
        if (found.empty()) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(std::vector<std::string>{"127.0.0.1:" + std::to_string(l.port)}, found);
    ASSERT_TRUE(l.connect());
    ASSERT_TRUE(l.send(kOff));
    ASSERT_TRUE(l.waitEnded(5s));
}

TEST_F(ListenerTest, ADefaultEngineListensNowhere) {
    // Parses and renders, so anything the engine opens while working would exist by the time of
    // the count.
    sonovar_test::parse("x = cpsmidi(69)\nMAXBANG(0)\n");
    sonovar_test::pull(3);
    int sockets = 0;
    DIR *dir = opendir("/proc/self/fd");
    ASSERT_NE(nullptr, dir);
    // Each open descriptor of the process is a link under /proc/self/fd; links whose target starts
    // with "socket:" are sockets.
    while (dirent *e = readdir(dir)) {
        char target[256] = {};
        const std::string path = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(path.c_str(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:", 7) == 0)
            ++sockets;
    }
    closedir(dir);
    EXPECT_EQ(0, sockets);
    // Port 1,102 is where a socknew of 0 would place the listener.
    EXPECT_EQ(std::vector<std::string>{}, listeningOn(1102));
}

TEST_F(ListenerTest, TheConfigurationPhaseRunsSetOptionAndTheMainPhaseRefusesIt) {
    Listener l(true);
    ASSERT_TRUE(l.connect());
    // The first record sets print to 5. The second is answered with the "ignored" message and
    // leaves print at 5.
    ASSERT_TRUE(l.send(strings("set_option", {"print = 5"})));
    ASSERT_TRUE(l.send(strings("set_option", {"print = 3"})));
    ASSERT_TRUE(l.send(kOff));
    ASSERT_TRUE(l.waitEnded(5s));
    EXPECT_EQ(5, Option::print());
    EXPECT_EQ(1,
              occurrences("Call record \"set_option\" ignored: string commands run only in the configuration "
                          "phase."));
}

TEST_F(ListenerTest, AStringSlotIsCutAtItsLastByte) {
    Option::print(3);
    Listener l(true);
    ASSERT_TRUE(l.connect());
    // The 512 b's run straight into the next slot's zeros: only the cut
    // stops the string at 511.
    ASSERT_TRUE(l.send(strings("bus_config", {"NOSUCH", std::string(512, 'b')})));
    ASSERT_TRUE(l.send(kOff));
    ASSERT_TRUE(l.waitEnded(5s));
    // The message quotes the text it was given, so the 511 b's between quotes show where the cut
    // fell.
    EXPECT_EQ(1, occurrences("'" + std::string(511, 'b') + "'")) << messagesNow();
}

TEST_F(ListenerTest, ACallRecordCannotTurnOnExitOnError) {
    Listener l(true);
    ASSERT_TRUE(l.connect());
    // The option text, mixed case and inner space as sent, is still refused as exit_on_error.
    ASSERT_TRUE(l.send(strings("set_option", {"Exit_On _Error = 1"})));
    ASSERT_TRUE(l.send(kOff));
    ASSERT_TRUE(l.waitEnded(5s));
    EXPECT_FALSE(Option::exitOnError());
    EXPECT_EQ(
        1, occurrences("Call record \"set_option\" refused: exit_on_error cannot be set by a call record."));
}

TEST_F(ListenerTest, RtoutputInTheMainPhaseWritesNoFile) {
    Option::print(3);
    // mkdtemp replaces the X's with a fresh directory, so the file cannot exist beforehand.
    char dir[] = "/tmp/sonovar_listener_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string path = std::string(dir) + "/out.wav";
    Listener l;
    ASSERT_TRUE(l.connect());
    ASSERT_TRUE(l.send(strings("rtoutput", {path})));
    ASSERT_TRUE(l.send(kOff));
    ASSERT_TRUE(l.waitEnded(5s));
    // Rendering gives any output file a chance to appear before the access check.
    sonovar_test::pull(2);
    EXPECT_NE(0, access(path.c_str(), F_OK));
    EXPECT_EQ(1, occurrences("Call record \"rtoutput\" ignored"));
    unlink(path.c_str());
    rmdir(dir);
}

TEST_F(ListenerTest, ANumericMmodalbarRecordRendersAsTheScoreTextCall) {
    // 0.5 s is 22,050 frames; with the block of delay the note is done
    // within 45 blocks of its creation.
    constexpr int kBlocks = 48;
    Listener l;
    ASSERT_TRUE(l.connect());
    ASSERT_TRUE(l.send(numbers("MMODALBAR", {0, 0.5, 20000, 440, 0.6, 0.3, 2, 0.25})));
    ASSERT_TRUE(l.send(kOff));
    ASSERT_TRUE(l.waitEnded(5s));
    // The record's note is rendered over 48 blocks, then the same call as score text over the next
    // 48. Both start at time 0 of their own creation, so equal sample vectors show the two paths
    // agree.
    const std::vector<short> fromRecord = sonovar_test::pull(kBlocks);
    ASSERT_EQ(0, sonovar_test::parse("MMODALBAR(0, 0.5, 20000, 440, 0.6, 0.3, 2, 0.25)"));
    const std::vector<short> fromText = sonovar_test::pull(kBlocks);
    int peak = 0;
    for (short s : fromText) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // A peak above 1,000 shows the note sounded, so the comparison is not of two silences.
    EXPECT_GT(peak, 1000);
    EXPECT_TRUE(fromRecord == fromText);
}

TEST_F(ListenerTest, ListenerCallsRunBesideParsesAndPulls) {
    std::atomic<bool> stop{false};
    // Renders up to 20,000 blocks while the parses and records run, until told to stop.
    std::thread puller([&] {
        for (int i = 0; i < 20000 && !stop; ++i) sonovar_test::pull(1);
    });
    std::thread parser([] {
        for (int i = 0; i < 40; ++i)
            sonovar_test::parse(
                "makegen(2, 24, 1000, 0, 0, 1, 1)\n"
                "t = maketable(\"line\", 1000, 0, 0, 1, 1)\n"
                "MMODALBAR(0, 0.02, 10000 * t, 440, 0.5, 0.5, 1, 0.5)\n");
    });
    Listener l;
    ASSERT_TRUE(l.connect());
    // 160 records, interleaved with 40 parses on another thread and with rendering.
    for (int i = 0; i < 80; ++i) {
        ASSERT_TRUE(l.send(numbers("makegen", {3, 24, 1000, 0, 0, 1, 1})));
        ASSERT_TRUE(l.send(numbers("MMODALBAR", {0, 0.02, 10000, 660, 0.5, 0.5, 1, 0.5})));
    }
    ASSERT_TRUE(l.send(kOff));
    const bool ended = l.waitEnded(60s);
    // The parser is joined before the puller is stopped, so rendering goes on for every parse.
    parser.join();
    stop = true;
    puller.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(0, l.result());
    // No message with "ERROR" came from any of the three threads.
    EXPECT_EQ(0, occurrences("ERROR"));
}

TEST_F(ListenerTest, APythonClientPackingWithStructDrivesTheEngine) {
    if (Sonovar::elapsed != 0) GTEST_SKIP() << "needs a fresh engine (one test per process)";
    testing::internal::CaptureStdout();
    Listener l(true);
    const std::string script = SONOVAR_SOURCE_DIR "/engine/src/sonovar/tests/listener_client.py";
    // The script gets the listener's port as its only argument and has 20 s to finish. Its output
    // is not kept.
    const int status = runProgram({"python3", script, std::to_string(l.port)}, nullptr, 20s);
    const bool ended = l.waitEnded(5s);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, status);
    ASSERT_TRUE(ended);
    // The remaining checks repeat the earlier tests through the Python client: the
    // configuration-phase option, one cpsmidi 69, the undefined-name note, the termination line,
    // no cpsmidi 70, and the bang in block 19.
    EXPECT_EQ(5, Option::print());  // the string record of the configuration phase
    EXPECT_EQ(1, occurrences("cpsmidi:  69 "));
    EXPECT_EQ(1, occurrences("Note: \"no_such_call\" is an undefined function or instrument."));
    EXPECT_NE(std::string::npos, out.find("Sonovar termination cmd received.\n"));
    EXPECT_EQ(0, occurrences("cpsmidi:  70 "));
    int firedAt = 0;
    for (int pull = 1; pull <= 25 && !firedAt; ++pull) {
        sonovar_test::pull(1);
        if (check_bang()) firedAt = pull;
    }
    EXPECT_EQ(19, firedAt);
}

}  // namespace
