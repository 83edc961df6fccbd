// What bad score text and bad host calls may do to the host: each case ends
// with a clear message, and afterwards the engine plays a normal note exactly
// as a fresh engine does (its render is made in a child process that starts
// its own engine, before this process starts one).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Instrument.h"
#include "Option.h"
#include "PField.h"
#include "Sonovar.h"
#include "engine_fixture.h"
#include "orvo.h"
#include "tables.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOST_SAFETY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_SAFETY_ASAN 1
#endif
#endif

#ifdef HOST_SAFETY_ASAN
// Freed blocks wait in the sanitizer's quarantine before reuse (256 MB by
// default); a smaller one keeps resident memory a measure of what the engine
// holds, and still catches use after free of recent blocks.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=16"; }
#endif

namespace {

using sonovar_test::parse;
using sonovar_test::said;

#ifdef HOST_SAFETY_ASAN
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
// Growth of resident memory allowed where it is measured (under the address
// sanitizer, whose quarantine and allocator keep some freed memory): far
// below the gigabytes that keeping every intermediate value would take.
constexpr long kResidentBoundKiB = 128 * 1024;

// A struck-bar note with an envelope: the host's everyday note.
const char kNormalNote[] =
    "normal_env = maketable(\"line\", 1000, 0,1, 1,0)\n"
    "MMODALBAR(0, 0.2, 7500*normal_env, cpsmidi(64), 0.5, 0.5, 0, 0.5)";
constexpr int kNoteBlocks = 24;

uint64_t renderNormalNote() {
    flush_sched();
    EXPECT_EQ(parse(kNormalNote), 0) << sonovar_test::allMessages();
    return sonovar_test::hashSamples(sonovar_test::pull(kNoteBlocks));
}

// The normal note's render by a fresh engine in a child process. Call it
// before this process starts its engine.
uint64_t freshEngineRender() {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        sonovar_test::startEngine();
        const uint64_t h = renderNormalNote();
        const ssize_t w = write(fds[1], &h, sizeof h);
        _exit(w == sizeof h ? 0 : 1);
    }
    close(fds[1]);
    uint64_t h = 0;
    const ssize_t r = read(fds[0], &h, sizeof h);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(r, static_cast<ssize_t>(sizeof h));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return h;
}

// Starts the engine after taking the fresh render; each test ends with
// expectAlive().
class HostSafety : public ::testing::Test {
protected:
    void SetUp() override {
        _fresh = freshEngineRender();
        ASSERT_NE(_fresh, 0u);
        sonovar_test::startEngine();
        Option::print(3);
    }
    void expectAlive() {
        orvo_memflush(nullptr, 0, nullptr);
        EXPECT_EQ(renderNormalNote(), _fresh) << sonovar_test::allMessages();
    }
    uint64_t _fresh = 0;
};

void onSmallStack(std::size_t bytes, const std::function<void()> &body) {
    ASSERT_TRUE(sonovar_test::runOnStack(bytes, body));
}

// Limits this process's address space for the rest of the test (each test
// is its own process). Address sanitizer reserves terabytes of address
// space up front, so there the limit cannot be set; the caller measures
// what the engine holds instead.
bool limitAddressSpace(rlim_t bytes) {
    if (kAsan) return false;
    struct rlimit lim;
    lim.rlim_cur = bytes;
    lim.rlim_max = RLIM_INFINITY;
    getrlimit(RLIMIT_AS, &lim);
    lim.rlim_cur = bytes;
    return setrlimit(RLIMIT_AS, &lim) == 0;
}

// A figure of /proc/self/status in KiB ("VmRSS: %ld kB"); -1 when absent.
long statusKiB(const char *pattern) {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, pattern, &kib) == 1) break;
    std::fclose(f);
    return kib;
}

long residentKiB() { return statusKiB("VmRSS: %ld kB"); }

// How far resident memory rose above where it was while `score` was parsed:
// the kernel's peak is reset first. -1 where it cannot be.
long peakGrowthKiB(const std::string &score) {
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return -1;
    const bool reset = std::fputs("5", f) >= 0;
    if (std::fclose(f) != 0 || !reset) return -1;
    const long before = residentKiB();
    EXPECT_EQ(parse(score.c_str()), 0) << score.substr(0, 80);
    return statusKiB("VmHWM: %ld kB") - before;
}

// Ends this process (SIGXCPU) once it has used `seconds` more of processor
// time: a walk that would never end fails instead of hanging.
void limitProcessorTime(rlim_t seconds) {
    struct rusage used;
    getrusage(RUSAGE_SELF, &used);
    struct rlimit lim;
    getrlimit(RLIMIT_CPU, &lim);
    lim.rlim_cur = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + seconds;
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_cur > lim.rlim_max) lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_CPU, &lim);
}

std::string repeated(const std::string &piece, int times, const std::string &separator = "") {
    std::string out;
    for (int i = 0; i < times; ++i) out += (i ? separator : "") + piece;
    return out;
}

// The start, at least `size` characters, of how {1} printed after `depth`
// rounds of L = {L, L, ...} with `fan` copies prints: "[", the items with
// ", " between them, "]".
void sharedListText(std::string &out, int fan, int depth, std::size_t size) {
    if (depth == 0) {
        out += "[1]";
        return;
    }
    out += "[";
    for (int i = 0; i < fan && out.size() < size; ++i) {
        if (i) out += ", ";
        sharedListText(out, fan, depth - 1, size);
    }
    out += "]";
}

}  // namespace

// Chains of fields: each maker refuses a field deeper than the limit, and
// neither releasing nor reading the deepest allowed chain recurses beyond a
// 256 KB stack.
TEST_F(HostSafety, LongFieldChainsAreRefusedAndReleasedOnASmallStack) {
    const struct {
        const char *link;
        const char *message;
        int mostLinks;  // that the limits let a chain have
    } cases[] = {
        {"t = t * 1", "field arithmetic '*': the field would be 1001 fields deep; the limit is 1000", 999},
        {"t = makefilter(t, \"clip\", 0)",
         "[makefilter]:  The field would be 1001 fields deep; the limit is 1000.", 999},
        {"t = makeconverter(t, \"boost\")",
         "[makeconverter]:  The field would be 1001 fields deep; the limit is 1000.", 999},
        // Each link doubles what a reading reads: 2^13 - 1 = 8,191 fields.
        {"t = t + t", "field arithmetic '+': the field would read more than 10000 fields at each reading",
         12},
        {"t = modtable(t, \"reverse\")",
         "[modtable]:  The field would be 1001 fields deep; the limit is 1000.", 999},
    };
    for (const auto &c : cases) {
        reset_print();
        const std::string start = "t = maketable(\"line\", 1000, 0,1, 1,0)\n";
        const std::string loop = std::string(" { ") + c.link + " }\n";
        onSmallStack(256 * 1024, [&] {
            // The deepest chain that may be made (or the largest, for t + t)
            // is read by a note at every control period on this stack.
            const std::string upToLimit =
                start + "for (i = 0; i < " + std::to_string(c.mostLinks) + "; i += 1)" + loop;
            EXPECT_EQ(parse(upToLimit.c_str()), 0);
            Symbol *t = lookup(strsave("t"));
            ASSERT_TRUE(t && t->type == OrvoHandleType && t->v.handle) << c.link;
            const PField *f = static_cast<PField *>(t->v.handle->ptr);
            EXPECT_LE(f->depth(), kMaxFieldDepth);
            EXPECT_LE(f->size(), kMaxFieldSize);
            EXPECT_EQ(sonovar_test::allMessages(), "") << c.link;
            EXPECT_EQ(parse("MMODALBAR(0, 0.1, t, cpsmidi(60), 0.5, 0.5, 0, 0.5)"), 0);
            sonovar_test::pull(10);
            flush_sched();
            // The reproducer: a million links asked for, then the chain
            // released.
            const std::string million = start + "for (i = 0; i < 1000000; i += 1)" + loop + "t = 0\n";
            EXPECT_EQ(parse(million.c_str()), 0);
        });
        EXPECT_TRUE(said(c.message)) << c.link << "\n" << sonovar_test::allMessages();
    }
    expectAlive();
}

// Include reads regular files of a bounded size only: a device would be read
// for ever and a terminal or pipe would block every parse.
TEST_F(HostSafety, IncludeTakesOnlyBoundedRegularFiles) {
    char dir[] = "/tmp/sonovar_include_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string big = std::string(dir) + "/big.sco";
    const std::string fifo = std::string(dir) + "/fifo";
    const std::string good = std::string(dir) + "/good.sco";
    {
        // Sparse: 17 MB that take no room.
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 17 << 20), 0);
        close(fd);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        FILE *f = std::fopen(good.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("included = 42\n", f);
        std::fclose(f);
    }
    const struct {
        std::string path;
        const char *message;
    } refused[] = {
        {"/dev/zero", "Include file is not a regular file: \"/dev/zero\""},
        {"/dev/stdin", "Include file is not a regular file: \"/dev/stdin\""},
        {fifo, "Include file is not a regular file: \""},
        {dir, "Include file is not a regular file: \""},
        {big, "Include file is larger than 16 MB: \""},
        {std::string(dir) + "/missing", "Unable to open include file \""},
    };
    for (const auto &c : refused) {
        reset_print();
        const std::string score = "include " + c.path + "\nafter = 1\n";
        EXPECT_EQ(parse(score.c_str()), 1) << c.path;
        EXPECT_TRUE(said(c.message)) << c.path << "\n" << sonovar_test::allMessages();
    }
    const std::string score = "include " + good + "\n";
    EXPECT_EQ(parse(score.c_str()), 0) << sonovar_test::allMessages();
    Symbol *s = lookup(strsave("included"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->v.number, 42);
    unlink(big.c_str());
    unlink(fifo.c_str());
    unlink(good.c_str());
    rmdir(dir);
    expectAlive();
}

// Joined strings are freed once nothing holds them: 20,000 joins of ten
// characters hold one 200,000-character string, not two gigabytes.
TEST_F(HostSafety, JoiningStringsInALoopHoldsOnlyLiveStrings) {
    const bool limited = limitAddressSpace(512u << 20);
    const long before = residentKiB();
    ASSERT_EQ(parse("s = \"\"\nfor (i = 0; i < 20000; i += 1) { s = s + \"abcdefghij\" }\nn = len(s)"), 0)
        << sonovar_test::allMessages();
    EXPECT_EQ(lookup(strsave("n"))->v.number, 200000);
    // The variable, the nodes that last held a value and nothing else.
    EXPECT_LE(orvo_live_strings(), 4);
    if (!limited) {
        EXPECT_LT(residentKiB() - before, kResidentBoundKiB);
    }
    // A join past the string limit is refused, not allocated.
    reset_print();
    EXPECT_EQ(parse("s = \"ab\"\nfor (i = 0; i < 40; i += 1) { s = s + s }"), 0);
    EXPECT_TRUE(said("a joined string would be 2097152 characters long; the limit is 1048576"))
        << sonovar_test::allMessages();
    expectAlive();
}

// What a score writes into the message buffer costs no more than the room
// the buffer has: lists that hold themselves, lists shared many times over
// and megabyte strings are written as far as they fit, ended by the cut
// mark, without building the whole text.
TEST_F(HostSafety, PrintingCostsNoMoreThanTheRoomInTheMessageBuffer) {
    // Where it can be set, a limit that building a whole text would reach.
    limitAddressSpace(1u << 30);
    limitProcessorTime(120);
    // s is a string of 2^20 characters, the longest there can be. C holds
    // itself six times. T and W reach 4^14 and 16^14 copies of {1}. f is a
    // format of 1023 "%s".
    const std::string setUp =
        "s = \"a\"\nfor (i = 0; i < 20; i += 1) { s = s + s }\n"
        "C = {1}\nfor (i = 0; i < 6; i += 1) { C[len(C)] = C }\n"
        "T = {1}\nfor (i = 0; i < 14; i += 1) { T = {T, T, T, T} }\n"
        "W = {1}\nfor (i = 0; i < 14; i += 1) { W = {" +
        repeated("W", 16, ", ") +
        "} }\n"
        "S = {}\nfor (i = 0; i < 32; i += 1) { S[i] = s }\n"
        "E = {S, S, S, S, S, S, S, S}\nn = len(s)\n"
        "f = \"\"\nfor (i = 0; i < 1023; i += 1) { f = f + \"%s\" }\n";
    ASSERT_EQ(parse(setUp.c_str()), 0) << sonovar_test::allMessages();
    ASSERT_EQ(lookup(strsave("n"))->v.number, 1 << 20);
    // The room of an empty buffer: all but the NUL, the closing empty string
    // and the 2 KB kept for errors. A text cut there keeps what fits before
    // " ...(cut)" and the newline it would have ended with.
    const std::size_t room = 32768 - 2 - 2048;
    auto cut = [&](const std::string &text, bool newline) {
        return text.substr(0, room - 9 - (newline ? 1 : 0)) + " ...(cut)" + (newline ? "\n" : "");
    };
    std::string shared4, shared16;
    sharedListText(shared4, 4, 14, room);
    sharedListText(shared16, 16, 14, room);
    const std::string a(room, 'a');
    const std::string selfHolding = "[1, " + repeated("[...]", 6, ", ") + "]\n";
    const std::string warning =
        "\n*** WARNING [parser]:  printf: invalid format specifier (near line 1)\n\n\n";
    const struct {
        std::string score;
        std::vector<std::string> messages;
    } cases[] = {
        {"print(C)", {selfHolding}},
        {"printf(\"%l\\n\", C)", {selfHolding}},
        {"printf(\"%z\\n\", C)", {selfHolding}},
        {"print(T)", {cut(shared4, true)}},
        {"printf(\"%l\\n\", T)", {cut(shared4, true)}},
        {"printf(\"%z\\n\", T)", {cut(shared4, true)}},
        {"print(W)", {cut(shared16, true)}},
        {"print(E)", {cut("[[\"" + a, true)}},
        {"print(" + repeated("s", 1000, ", ") + ")", {cut("\"" + a, true)}},
        {"printf(f, " + repeated("s", 1023, ", ") + ")", {cut(a, false)}},
        {"str_num(" + repeated("s, 1", 500, ", ") + ")", {cut(a, true)}},
        // Past the room the format is still read to its failure; the
        // warning has the room kept for errors.
        {"r = printf(\"" + repeated("%s", 40) + "%q\", " + repeated("s", 41, ", ") + ")",
         {std::string(room - 10, 'a') + " ...(cut)\n", warning}},
    };
    reset_print();
    const long empty = peakGrowthKiB("print(\"\")");
    for (const auto &c : cases) {
        reset_print();
        const long growth = peakGrowthKiB(c.score);
        const std::string what = c.score.substr(0, 60);
        EXPECT_GE(growth, 0) << what;
        EXPECT_LT(growth - empty, 100 * 1024) << what;
        EXPECT_EQ(sonovar_test::messages(), c.messages) << what;
    }
    EXPECT_EQ(lookup(strsave("r"))->v.number, -1);
    EXPECT_EQ(parse("s = 0 C = 0 T = 0 W = 0 S = 0 E = 0"), 0);
    expectAlive();
}

// Concatenating a table with itself stops at the table-length limit.
TEST_F(HostSafety, ConcatenationInALoopStopsAtTheTableLimit) {
    const bool limited = limitAddressSpace(512u << 20);
    const long before = residentKiB();
    ASSERT_EQ(parse("t = maketable(\"line\", 1000, 0,1, 1,0)\n"
                    "for (i = 0; i < 40; i += 1) { t = modtable(t, \"concat\", t) }"),
              0);
    EXPECT_TRUE(
        said("[modtable]:  Requesting larger than maximum table length.  The joined table would hold "
             "1024000 values; the limit is 1000000."))
        << sonovar_test::allMessages();
    if (!limited) {
        EXPECT_LT(residentKiB() - before, kResidentBoundKiB);
    }
    // A chain of near-limit joins is bounded by what it holds.
    reset_print();
    ASSERT_EQ(parse("u = maketable(\"line\", 999000, 0,1, 1,0)\nv = maketable(\"line\", 2, 0,1, 1,0)\n"
                    "for (i = 0; i < 400; i += 1) { u = modtable(u, \"concat\", v) }"),
              0);
    EXPECT_TRUE(said(
        "[modtable]:  The joined table and the tables it is made of would hold more than 4000000 values."))
        << sonovar_test::allMessages();
    if (!limited) {
        EXPECT_LT(residentKiB() - before, 2 * kResidentBoundKiB);
    }
    EXPECT_EQ(parse("t = 0 u = 0"), 0);
    expectAlive();
}

// The parser's own stack is bounded; overflowing it is an error like any
// other (result 1), not a third result.
TEST_F(HostSafety, ParserStackOverflowIsAnError) {
    std::string braces;
    for (int i = 0; i < 20000; ++i) braces += "{ ";
    std::string parens = "x = ";
    parens += std::string(200000, '(') + "1" + std::string(200000, ')');
    for (const std::string *text : {&braces, &parens}) {
        reset_print();
        EXPECT_EQ(parse(text->c_str()), 1);
        EXPECT_TRUE(said("yacc stack overflow")) << sonovar_test::allMessages();
    }
    expectAlive();
}

namespace {

double throwsRuntimeError(const Arg[], int) { throw std::runtime_error("test failure"); }
double throwsBadAlloc(const Arg[], int) { throw std::bad_alloc(); }

// An instrument whose run() throws: how a failing allocation in a note would
// surface on the audio thread.
class THROWS : public Instrument {
public:
    int init(double p[], int n) override {
        if (rtsetoutput(p[0], n > 1 ? p[1] : 0.0, this) == -1) return -1;
        return static_cast<int>(nSamps());
    }
    int run() override { throw std::bad_alloc(); }
};

Instrument *makeTHROWS() {
    Instrument *inst = new THROWS;
    inst->set_bus_config("THROWS");
    return inst;
}

rt_item g_throwsItem{nullptr, makeTHROWS, "THROWS"};

}  // namespace

// No exception reaches the host: a score function or a note that throws is
// reported and abandoned, and the text and the block go on.
TEST_F(HostSafety, ExceptionsStopBeforeTheHost) {
    addNumberfunc("throws_runtime_error", throwsRuntimeError);
    addNumberfunc("throws_bad_alloc", throwsBadAlloc);
    addrtInst(&g_throwsItem);
    reset_print();
    EXPECT_EQ(parse("throws_runtime_error(1) after = 1"), 0);
    EXPECT_TRUE(said("[throws_runtime_error]:  Internal error (test failure); the call was abandoned."))
        << sonovar_test::allMessages();
    reset_print();
    EXPECT_EQ(parse("throws_bad_alloc(1)"), 0);
    EXPECT_TRUE(said("[throws_bad_alloc]:  Out of memory; the call was abandoned."))
        << sonovar_test::allMessages();
    reset_print();
    ASSERT_EQ(parse("THROWS(0, 0.1)"), 0) << sonovar_test::allMessages();
    sonovar_test::pull(3);
    EXPECT_TRUE(said("[THROWS]:  Out of memory; the note was abandoned.")) << sonovar_test::allMessages();
    expectAlive();
}

// The largest block a host may ask for is taken; the refusals are in the
// engine-start tests.
TEST(HostCalls, LargestBlockIsTaken) {
    sonovarmain();
    EXPECT_EQ(maxmsp_rtsetparams(44100, 2, 8192, nullptr, nullptr), 0);
    EXPECT_EQ(Sonovar::RTBUFSAMPS, 8192);
}
