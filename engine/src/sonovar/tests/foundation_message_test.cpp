#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "allocated_bytes.h"
#include "engine_fixture.h"

using sonovar_test::messages;

namespace {

template <class... A>
std::string format(const char *fmt, A... a) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, fmt, a...);
    return buf;
}

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Option::print(2);
        reset_print();
    }
};

TEST_F(MessageTest, EachFormGatedByPrintLevel) {
    struct Case {
        int level;
        bool advise, warn, error, fatal;
    };
    const Case cases[] = {{0, false, false, false, true},
                          {2, false, false, true, true},
                          {3, false, true, true, true},
                          {4, true, true, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        Option::print(c.level);
        reset_print();
        sonovar_advise("TAG", "advice %d", 1);
        sonovar_warn("TAG", "warning %s", "w");
        rterror("TAG", "error %g", 2.5);
        EXPECT_EQ(die("TAG", "fatal %d", 3), -1);
        std::vector<std::string> expected;
        if (c.advise) expected.push_back(format("%s:  %s\n", "TAG", "advice 1"));
        if (c.warn) expected.push_back(format("\n*** WARNING [%s]:  %s\n\n", "TAG", "warning w"));
        if (c.error) expected.push_back(format("*** ERROR [%s]: %s\n", "TAG", "error 2.5"));
        if (c.fatal) expected.push_back(format("*** FATAL ERROR [%s]:  %s\n", "TAG", "fatal 3"));
        EXPECT_EQ(messages(), expected);
    }
}

TEST_F(MessageTest, UntaggedForms) {
    Option::print(4);
    sonovar_advise(nullptr, "plain");
    sonovar_warn(nullptr, "w");
    rterror(nullptr, "e");
    die(nullptr, "f");
    const std::vector<std::string> expected = {"plain\n", "\n*** WARNING:  w\n\n", "*** ERROR: e\n",
                                               "*** FATAL ERROR:  f\n"};
    EXPECT_EQ(messages(), expected);
}

// A body cut for length keeps 1,014 bytes and ends with the cut mark: 1,023
// bytes in all, as many as a body may have.
TEST_F(MessageTest, LongBodyIsCutTo1023Characters) {
    const std::string body(2000, 'x');
    die("T", "%s", body.c_str());
    EXPECT_EQ(messages().at(0),
              format("*** FATAL ERROR [%s]:  %s ...(cut)\n", "T", body.substr(0, 1014).c_str()));
}

// True when `text` is well-formed UTF-8 (as far as its lead and
// continuation bytes go).
bool wholeUtf8(const std::string &text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// A body of 1,023 bytes is whole; a longer one is cut on a whole character,
// before one that would reach past byte 1,014, and ends with the cut mark,
// whatever the width of the character at the cut and wherever it begins:
// about the cut and about byte 1,023 where the formatting stops.
TEST_F(MessageTest, ACutBodyEndsOnAWholeCharacterWithTheMark) {
    Option::print(4);
    const std::string wide[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xb5"};  // 2, 3 and 4 bytes
    const std::string mark = " ...(cut)";
    for (const std::string &ch : wide) {
        const std::size_t w = ch.size();
        for (std::size_t total : {1023u, 1024u, 5000u}) {
            for (std::size_t near : {1014u, 1023u}) {
                for (std::size_t at = near - w; at <= near && at + w <= total; ++at) {
                    SCOPED_TRACE(std::to_string(w) + "-byte character at " + std::to_string(at) + " of " +
                                 std::to_string(total));
                    const std::string body = std::string(at, 'a') + ch + std::string(total - at - w, 'a');
                    std::string expected = body;
                    if (total > 1023) {
                        // Bytes 0 .. 1,013 kept, less a character they end inside.
                        const bool split = at < 1014 && at + w > 1014;
                        expected = body.substr(0, split ? at : 1014) + mark;
                    }
                    reset_print();
                    die(nullptr, "%s", body.c_str());
                    rterror("T", "%s", body.c_str());
                    sonovar_warn("T", "%s", body.c_str());
                    sonovar_advise(nullptr, "%s", body.c_str());
                    const std::vector<std::string> got = messages();
                    ASSERT_EQ(got.size(), 4u);
                    EXPECT_EQ(got[0], "*** FATAL ERROR:  " + expected + "\n");
                    EXPECT_EQ(got[1], "*** ERROR [T]: " + expected + "\n");
                    EXPECT_EQ(got[2], "\n*** WARNING [T]:  " + expected + "\n\n");
                    EXPECT_EQ(got[3], expected + "\n");
                    for (const std::string &m : got) EXPECT_TRUE(wholeUtf8(m));
                }
            }
        }
    }
}

TEST_F(MessageTest, OutsideTextIsNeverAFormat) {
    rterror("T", "%s", "%s%n%d");
    EXPECT_EQ(messages().at(0), "*** ERROR [T]: %s%n%d\n");
}

TEST_F(MessageTest, FloodNeverOverrunsAndBufferStaysTerminated) {
    const std::string body(500, 'y');
    for (int i = 0; i < 1000; ++i) die("FLOOD", "%s", body.c_str());
    const char *buf = get_print();
    std::size_t total = 0;
    int count = 0;
    while (buf[total]) {
        total += std::strlen(buf + total) + 1;
        ++count;
    }
    EXPECT_LT(total, MMPrint::kBufferSize);
    EXPECT_GT(count, 50);
    EXPECT_LT(count, 1000);  // what does not fit is dropped
    // After a reset the buffer takes messages again.
    reset_print();
    die(nullptr, "again");
    EXPECT_EQ(messages(), std::vector<std::string>{"*** FATAL ERROR:  again\n"});
}

TEST_F(MessageTest, ResetKeepsWhatArrivedAfterGetPrint) {
    die(nullptr, "seen");
    ASSERT_EQ(messages().size(), 1u);  // the host's read
    die(nullptr, "arrived later");
    reset_print();
    EXPECT_EQ(messages(), std::vector<std::string>{"*** FATAL ERROR:  arrived later\n"});
    reset_print();
    EXPECT_TRUE(messages().empty());
}

TEST_F(MessageTest, ResetWithoutReadEmptiesTheBuffer) {
    die(nullptr, "x");
    reset_print();
    EXPECT_EQ(get_print()[0], '\0');
}

TEST_F(MessageTest, WritersOnTwoThreadsLoseNothing) {
    auto writer = [](const char *tag) {
        for (int i = 0; i < 200; ++i) die(tag, "%d", i);
    };
    std::thread a(writer, "A"), b(writer, "B");
    a.join();
    b.join();
    EXPECT_EQ(messages().size(), 400u);
}

// Fills the buffer with one message so that `room` characters are left
// for the next that is not an error: a message of n characters takes n + 1
// bytes, and the buffer keeps one more for the empty string that ends it
// and the reserve for errors after that.
void leaveRoom(std::size_t room) {
    reset_print();
    MMPrint::append(0, std::string(MMPrint::kBufferSize - 3 - MMPrint::kErrorReserve - room, 'f').c_str());
}

TEST_F(MessageTest, RoomIsWhatTheNextMessageCanHold) {
    EXPECT_EQ(MMPrint::room(2), MMPrint::kBufferSize - 2 - MMPrint::kErrorReserve);
    EXPECT_EQ(MMPrint::room(3), 0u);  // shown from level 3 only, and the print level is 2
    leaveRoom(100);
    EXPECT_EQ(MMPrint::room(0), 100u);
    // What room() promises fits, and one character more does not.
    EXPECT_FALSE(MMPrint::append(0, std::string(101, 'a').c_str()));
    EXPECT_TRUE(MMPrint::append(0, std::string(100, 'a').c_str()));
    EXPECT_EQ(MMPrint::room(0), 0u);
}

// A text that fits is written whole; a longer one as far as it fits, ended
// by the cut mark (and the newline the text would have ended with), the
// whole message no longer than the room. A cut never splits a character.
TEST_F(MessageTest, TextLongerThanTheRoomIsCutWithAMark) {
    const std::string e2 = "\xc3\xa9", e3 = "\xe2\x82\xac";  // two- and three-byte characters
    std::string twos, threes;
    for (int i = 0; i < 60; ++i) twos += e2;
    for (int i = 0; i < 40; ++i) threes += e3;
    const struct {
        std::size_t room;
        std::string text;
        bool newline;
        bool written;
        std::string expected;
    } cases[] = {
        {100, std::string(100, 'b'), true, true, std::string(100, 'b')},
        {100, std::string(101, 'b'), true, true, std::string(90, 'b') + " ...(cut)\n"},
        {100, std::string(101, 'b'), false, true, std::string(91, 'b') + " ...(cut)"},
        {100, std::string(5000, 'b') + "\n", true, true, std::string(90, 'b') + " ...(cut)\n"},
        {10, std::string(11, 'b'), true, true, " ...(cut)\n"},
        {9, std::string(11, 'b'), true, false, ""},
        // 91 bytes would end inside a character.
        {100, twos, false, true, twos.substr(0, 90) + " ...(cut)"},
        {100, threes, false, true, threes.substr(0, 90) + " ...(cut)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(&c - cases);
        leaveRoom(c.room);
        MMPrint::MessageText text(0);
        // In pieces, as the writers add them.
        for (std::size_t i = 0; i < c.text.size(); i += 7) text.add(c.text.substr(i, 7).c_str());
        EXPECT_EQ(text.write(0, c.newline), c.written);
        const std::vector<std::string> got = messages();
        ASSERT_EQ(got.size(), c.written ? 2u : 1u);
        if (c.written) {
            EXPECT_EQ(got[1], c.expected);
            EXPECT_LE(got[1].size(), c.room);
        }
    }
}

// Messages that came while a text was built leave it less room: it is cut
// to what is left when it is written.
TEST_F(MessageTest, TextIsCutToTheRoomLeftWhenWritten) {
    leaveRoom(100);
    MMPrint::MessageText text(0);
    text.add(std::string(80, 'b').c_str());
    die(nullptr, "x");  // 20 characters and the NUL
    EXPECT_TRUE(text.write(0, true));
    EXPECT_EQ(messages().back(), std::string(69, 'b') + " ...(cut)\n");
}

// Whatever is printed first, the buffer's last 2 KB take only errors,
// warnings and advisories: several of them, each as long as one can be,
// still follow a buffer filled with printed text.
TEST_F(MessageTest, ErrorsFollowAnyAmountOfPrintedText) {
    Option::print(4);
    int printed = 0;
    while (MMPrint::append(0, "a printed line\n")) ++printed;
    EXPECT_LT(MMPrint::room(0), 15u);
    const std::string body(2000, 'e');
    die("T", "%s", body.c_str());
    sonovar_warn(nullptr, "w");
    sonovar_advise(nullptr, "a");
    rterror(nullptr, "e");
    const std::vector<std::string> got = messages();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(printed) + 4);
    // 32768 bytes less the 2048 reserved, 16 bytes a line, and the empty
    // string that ends the buffer.
    EXPECT_EQ(printed, (32768 - 2048 - 1) / 16);
    EXPECT_EQ(got[printed],
              format("*** FATAL ERROR [%s]:  %s ...(cut)\n", "T", body.substr(0, 1014).c_str()));
    EXPECT_EQ(got[printed + 1], "\n*** WARNING:  w\n\n");
    EXPECT_EQ(got[printed + 2], "a\n");
    EXPECT_EQ(got[printed + 3], "*** ERROR: e\n");
}

// An empty text is not written: an empty message would end the listing
// and hide every message after it.
TEST_F(MessageTest, AnEmptyTextWritesNothing) {
    MMPrint::append(0, "before\n");
    MMPrint::MessageText empty(0);
    EXPECT_TRUE(empty.write(0, false));
    MMPrint::append(0, "after\n");
    EXPECT_EQ(messages(), (std::vector<std::string>{"before\n", "after\n"}));
}

// Building takes no more memory than the room, whatever is added.
TEST_F(MessageTest, BuildingHoldsNoMoreThanTheRoom) {
    const std::string megabyte(1 << 20, 'm');
    const long before = sonovar_test::allocatedBytes();
    MMPrint::MessageText text(0);
    for (int i = 0; i < 1000; ++i) text.add(megabyte.c_str());
    EXPECT_TRUE(text.full());
    EXPECT_LT(sonovar_test::allocatedBytes() - before, 2 * static_cast<long>(MMPrint::kBufferSize));
    EXPECT_TRUE(text.write(0, false));
    EXPECT_EQ(messages().at(0),
              std::string(MMPrint::kBufferSize - MMPrint::kErrorReserve - 11, 'm') + " ...(cut)");
}

TEST_F(MessageTest, MerrorWritesToStandardError) {
    struct Case {
        int code;
        const char *text;
    };
    const Case cases[] = {{1, "MIX: This name already defined\n"}, {7, "MIX: Unknown error\n"}};
    for (const Case &c : cases) {
        mixerr = c.code;
        ::testing::internal::CaptureStderr();
        merror("MIX");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.text);
    }
    EXPECT_TRUE(messages().empty());
}

}  // namespace
