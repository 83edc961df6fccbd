/*
 * Tests how Option parses settings: "key = value" texts, bare on/off words, the failure messages,
 * truncation of long text, the score-level set_option call and the configuration name taken from
 * HOME. The OptionTest fixture starts the engine and puts the options it checks back to fixed
 * values before each test. Its set helper turns a list of texts into the count-and-array pair that
 * set_option takes. OptionInit runs without the fixture, because it only calls Option::init under
 * different HOME values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Arg.h"
#include "Option.h"
#include "Sonovar.h"
#include "engine_fixture.h"
#include "stringids.h"

using sonovar_test::allMessages;

namespace {

class OptionTest : public ::testing::Test {
protected:
    // Options keep their values from test to test, so each test starts from print 2, play and
    // audio on, and record and clobber off. Assertions such as record still being false after
    // Failures depend on this.
    void SetUp() override {
        sonovar_test::startEngine();
        Option::print(2);
        Option::play(true);
        Option::record(false);
        Option::clobber(false);
        Option::audio(true);
    }
    // Returns set_option's status: 0 when every text was applied and -1 on the first failure.
    int set(std::vector<const char *> texts) {
        return Option::set_option(static_cast<int>(texts.size()), texts.data());
    }
};

TEST_F(OptionTest, KeyValueForms) {
    EXPECT_EQ(set({"print = 5"}), 0);
    EXPECT_EQ(Option::print(), 5);
    EXPECT_EQ(set({"PRINT=3"}), 0);
    EXPECT_EQ(Option::print(), 3);
    EXPECT_EQ(set({"record = yes", "clobber = on"}), 0);
    EXPECT_TRUE(Option::record());
    EXPECT_TRUE(Option::clobber());
    EXPECT_EQ(set({"device = Main Out"}), 0);
    EXPECT_STREQ(Option::device(), "Main Out");
    EXPECT_EQ(set({"buffer_count = 4"}), 0);
    EXPECT_EQ(Option::bufferCount(), 4);
    EXPECT_EQ(set({"localhost = example"}), 0);
    EXPECT_STREQ(Option::oscHost(), "example");
}

TEST_F(OptionTest, OnOffWords) {
    EXPECT_EQ(set({"AUDIO_OFF"}), 0);
    EXPECT_FALSE(Option::play());
    EXPECT_TRUE(Option::audio());
    EXPECT_EQ(set({"play_on"}), 0);
    EXPECT_TRUE(Option::play());

    Option::record(true);
    EXPECT_EQ(set({"FULL_DUPLEX_OFF"}), 0);  // playing on: recording stops
    EXPECT_FALSE(Option::record());
    Option::record(true);
    Option::play(false);
    EXPECT_EQ(set({"FULL_DUPLEX_OFF"}), 0);  // playing off: recording stays
    EXPECT_TRUE(Option::record());

    EXPECT_EQ(set({"record"}), 0);  // a lower-case key alone reads as "off"
    EXPECT_FALSE(Option::record());
    EXPECT_EQ(set({"PLAY_ON = no"}), 0);  // with '=' the key form applies: sets audio
    EXPECT_FALSE(Option::audio());
}

TEST_F(OptionTest, Failures) {
    struct Case {
        std::vector<const char *> texts;
        const char *message;
    };
    // Each expected message is the whole print buffer after reset_print, so a failing call must
    // print exactly one message. In the "bogus" case, the "record = yes" that follows is never
    // reached.
    const Case cases[] = {
        {{"buffer_frames = 0"}, "*** FATAL ERROR [set_option]:  \"buffer_frames\" value must be > 0\n"},
        {{"buffer_count = 2x"}, "*** FATAL ERROR [set_option]:  Trouble parsing value \"2x\"\n"},
        {{"play ="}, "*** FATAL ERROR [set_option]:  Missing value for key \"play\"\n"},
        {{"bogus", "record = yes"}, "*** FATAL ERROR [set_option]:  Unrecognized option \"bogus\"\n"},
        {{"clobber = maybe"}, "*** FATAL ERROR [set_option]:  Trouble parsing value \"maybe\"\n"},
    };
    for (const Case &c : cases) {
        reset_print();
        EXPECT_EQ(set(c.texts), -1);
        EXPECT_EQ(allMessages(), c.message);
    }
    EXPECT_FALSE(Option::record());   // nothing after the failure was applied
    EXPECT_FALSE(Option::clobber());  // a failed boolean stores false
}

// The value "5 " with a trailing blank is refused, and print reads 0 afterwards, not the earlier
// 2.
TEST_F(OptionTest, TrailingBlankAfterPrintValueFailsAndStoresZero) {
    EXPECT_EQ(set({"print = 5 "}), -1);
    EXPECT_EQ(Option::print(), 0);
}

TEST_F(OptionTest, LongTextIsReadAsItsFirst127Characters) {
    // "dso_path=" is 9 characters, so the text is 200 long. Only the first 127 are read, which
    // leaves 118 'd's as the value.
    std::string text = "dso_path=" + std::string(191, 'd');
    EXPECT_EQ(set({text.c_str()}), 0);
    EXPECT_EQ(std::string(Option::dsoPath()), std::string(127 - 9, 'd'));
}

TEST_F(OptionTest, FastUpdateWarnsWhenSet) {
    Option::print(3);
    // print is raised to 3 before the warning is expected among the messages. fast_update is
    // switched off at the end so it does not carry into later tests.
    EXPECT_EQ(set({"fast_update = on"}), 0);
    EXPECT_TRUE(Option::fastUpdate());
    EXPECT_NE(allMessages().find("With \"fast_update\" on, certain instruments run faster"),
              std::string::npos);
    set({"fast_update = off"});
}

TEST_F(OptionTest, PlainAccessors) {
    EXPECT_EQ(get_print_option(), 2);
    // Storing 4.9 reads back as print 4, so the value is truncated toward zero.
    set_double_option("print", 4.9);
    EXPECT_EQ(get_print_option(), 4);
    EXPECT_EQ(get_bool_option("play"), 1);
    // An unknown name gives 0, not an error.
    EXPECT_EQ(get_bool_option("no such"), 0);
}

TEST_F(OptionTest, ScoreFormTakesStringIds) {
    Arg args[2];
    args[0] = "print = 5";
    args[1] = "clobber = yes";
    Arg result;
    // dispatch returns 0 whenever the call ran; set_option's own status comes back in result as a
    // double, 0 here and -1 below.
    ASSERT_EQ(Sonovar::dispatch("set_option", args, 2, &result), 0);
    EXPECT_EQ(static_cast<double>(result), 0.0);
    EXPECT_EQ(Option::print(), 5);
    EXPECT_TRUE(Option::clobber());

    // A number where a string is expected is refused, not dereferenced.
    Arg number;
    number = 3.0;
    ASSERT_EQ(Sonovar::dispatch("set_option", &number, 1, &result), 0);
    EXPECT_EQ(static_cast<double>(result), -1.0);
}

TEST_F(OptionTest, ArgumentVectorIsEmpty) {
    for (const char *name : {"n_arg", "f_arg", "i_arg", "s_arg"}) {
        Arg index, result;
        // An index of -1 against the empty argument vector gives 0 from each of the four queries.
        index = -1.0;
        ASSERT_EQ(Sonovar::dispatch(name, &index, 1, &result), 0) << name;
        EXPECT_EQ(static_cast<double>(result), 0.0) << name;
    }
}

TEST(OptionInit, HomeDecidesTheConfigurationName) {
    // rcName is HOME followed by "/.sonovarrc". A HOME of 257 characters leaves both homeDir and
    // rcName empty, and so does an unset HOME for rcName.
    setenv("HOME", "/home/someone", 1);
    Option::init();
    EXPECT_STREQ(Option::homeDir(), "/home/someone");
    EXPECT_STREQ(Option::rcName(), "/home/someone/.sonovarrc");
    setenv("HOME", std::string(257, 'h').c_str(), 1);
    Option::init();
    EXPECT_STREQ(Option::homeDir(), "");
    EXPECT_STREQ(Option::rcName(), "");
    unsetenv("HOME");
    Option::init();
    EXPECT_STREQ(Option::rcName(), "");
}

}  // namespace
