/*
 * Checks the framework pieces that run without a window: log formatting and stream choice, the
 * random bound, the executable folder, the FIFO between device and application block sizes, and
 * font loading. OFW_TEST_FONT must name a readable TrueType file, and the folder test expects the
 * test binary to be called ofw_tests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "ofMain.h"

namespace {

TEST(OfLog, LineFormatAndStream) {
    struct Case {
        ofLogLevel level;
        const char *text;
        const char *line;
        bool toStderr;
    };
    const Case cases[] = {
        {OF_LOG_VERBOSE, "v", "[verbose] v\n", false},
        {OF_LOG_NOTICE, "engine banner\n", "[notice ] engine banner\n", false},
        {OF_LOG_WARNING, "w", "[warning] w\n", false},
        {OF_LOG_ERROR, "bad", "[error  ] bad\n", true},
        {OF_LOG_FATAL_ERROR, "worse\n\n", "[fatal  ] worse\n", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ofw::formatLogLine(c.level, c.text), c.line);
        // Both streams are captured for each case, so the test can also assert that the other one
        // stayed empty.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ofLog(c.level, c.text);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.toStderr ? err : out, c.line);
        EXPECT_EQ(c.toStderr ? out : err, "");
    }
}

TEST(OfRandom, NeverReachesItsBound) {
    // The largest value rand() can give, scaled in double, rounds up to the
    // bound in single precision unless it is kept below it.
    const double top = RAND_MAX / (RAND_MAX + 1.0);
    for (float n : {1.0f, 8.0f, 20.0f, 56.0f, 1000.0f}) {
        EXPECT_LT(ofw::scaleRandom(top, n), n) << n;
        // Truncation must give n - 1; for 20, the value 19.999998 truncates to 19.
        EXPECT_EQ(static_cast<int>(ofw::scaleRandom(top, n)), static_cast<int>(n) - 1) << n;
        EXPECT_EQ(ofw::scaleRandom(0.0, n), 0.0f);
    }
    // A fixed seed makes the 100000 draws the same on every run.
    std::srand(7);
    for (int i = 0; i < 100000; ++i) {
        float v = ofRandom(20.0f);
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 20.0f);
    }
}

TEST(OfFilePath, IsTheExecutablesFolder) {
    std::string dir = ofFilePath::getCurrentWorkingDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), '/');
    EXPECT_EQ(access((dir + "/ofw_tests").c_str(), X_OK), 0) << dir;
}

// An application that writes a running sample count into every sample of
// each block, so the stream's output must be 0, 1, 2, ... in frames.
struct Counter : ofBaseSoundOutput {
    int next = 0, calls = 0;
    // Stays true only while every call asks for exactly 512 frames of 2 channels.
    bool exactBlocks = true;
    void audioRequested(float *out, int frames, int channels) override {
        ++calls;
        exactBlocks = exactBlocks && frames == 512 && channels == 2;
        for (int f = 0; f < frames; ++f, ++next)
            for (int c = 0; c < channels; ++c) out[f * channels + c] = static_cast<float>(next);
    }
};

TEST(BlockFifo, DeviceBufferSizesDoNotChangeTheAppBlock) {
    // Device sizes below, equal to and above the 512-frame block, including 300, which does not
    // divide it.
    for (unsigned deviceFrames : {64u, 300u, 512u, 1000u, 2048u}) {
        Counter app;
        ofw::BlockFifo fifo(512, 2);
        std::vector<float> out(deviceFrames * 2);
        int expected = 0;
        for (int buffer = 0; buffer < 20; ++buffer) {
            fifo.pull(out.data(), deviceFrames, &app);
            for (unsigned f = 0; f < deviceFrames; ++f, ++expected) {
                ASSERT_EQ(out[f * 2], expected) << deviceFrames;
                ASSERT_EQ(out[f * 2 + 1], expected) << deviceFrames;
            }
        }
        EXPECT_TRUE(app.exactBlocks) << deviceFrames;
        // Only whole blocks that are needed are rendered ahead.
        EXPECT_EQ(app.calls, (20 * static_cast<int>(deviceFrames) + 511) / 512) << deviceFrames;
    }
}

TEST(BlockFifo, SilenceWithoutAnApplication) {
    ofw::BlockFifo fifo(512, 2);
    // Filled with 1.0 so that any sample pull left untouched would fail the check.
    std::vector<float> out(300 * 2, 1.0f);
    fifo.pull(out.data(), 300, nullptr);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST(OfTrueTypeFont, LoadsPrintableAscii) {
    ofTrueTypeFont font;
    // At 96 dpi, 10 points is about 13.3 pixels per em.
    ASSERT_TRUE(font.loadFont(OFW_TEST_FONT, 10, true, true, false, 0.3f, 0));
    // 10 points at 96 dpi: capitals about 9.5 pixels tall in this face.
    const ofTrueTypeFont::Glyph *h = font.glyph('H');
    ASSERT_NE(h, nullptr);
    EXPECT_GE(h->top, 8);
    EXPECT_LE(h->top, 11);
    EXPECT_EQ(h->rows, h->top);  // no descender
    const ofTrueTypeFont::Glyph *p = font.glyph('p');
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p->rows, p->top);  // descends below the baseline
    // The space has no bitmap but still moves the pen.
    EXPECT_EQ(font.glyph(' ')->width, 0);
    EXPECT_GT(font.glyph(' ')->advance, 0);
    // A control character is outside the atlas range and has no glyph.
    EXPECT_EQ(font.glyph('\n'), nullptr);
    EXPECT_GT(font.stringWidth("randomize"), font.stringWidth("stop"));
    // Every glyph sits inside the atlas.
    for (int c = ofTrueTypeFont::firstChar; c <= ofTrueTypeFont::lastChar; ++c) {
        const ofTrueTypeFont::Glyph *g = font.glyph(static_cast<char>(c));
        ASSERT_NE(g, nullptr);
        EXPECT_LE(g->atlasx + g->width, font.atlasWidth());
        EXPECT_LE(g->atlasy + g->rows, font.atlasHeight());
    }
}

TEST(OfTrueTypeFont, MissingFileLogsAnErrorAndDrawsNothing) {
    ofTrueTypeFont font;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(font.loadFont("/nonexistent/Arial_Bold.ttf", 10));
    // Drawing with an unloaded font must return without drawing. The test only requires the load
    // error to appear among the captured lines.
    font.drawString("GO!", 10, 10);
    font.drawString("stop", 10, 10);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[error  ] ofTrueTypeFont: cannot load font"), std::string::npos) << err;
    EXPECT_FALSE(font.isLoaded());
}

}  // namespace
