// genlib's messages reach whatever reporter the host installs, formatted by
// the host, and go nowhere while none is installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Ostrum.h"
#include "genlib_report.h"
#include "ugens.h"

namespace {

struct Heard {
    GenlibSeverity severity;
    std::string name;
    std::string text;
};
std::vector<Heard> g_heard;

void listen(GenlibSeverity severity, const char *name, const char *format, va_list ap) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, ap);
    g_heard.push_back({severity, name ? name : "", text});
}

TEST(GenlibReport, MessagesGoToTheInstalledReporter) {
    genlib_set_reporter(listen);
    g_heard.clear();
    EXPECT_EQ(octlet("H4"), 8.0);
    EXPECT_EQ(Ostrum::squishField("STRUM2", 4, std::nan("")), -1);
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].severity, kGenlibWarning);
    EXPECT_EQ(g_heard[0].name, "pitch conversion");
    EXPECT_EQ(g_heard[0].text, "Invalid pitch representation \"H4\".");
    EXPECT_EQ(g_heard[1].severity, kGenlibFatal);
    EXPECT_EQ(g_heard[1].name, "STRUM2");
    EXPECT_EQ(g_heard[1].text, "Smoothing passes (p4) must be a finite number.");

    // Without a reporter the same calls give the same results in silence.
    genlib_set_reporter(nullptr);
    g_heard.clear();
    EXPECT_EQ(octlet("H4"), 8.0);
    EXPECT_EQ(Ostrum::squishField("STRUM2", 4, std::nan("")), -1);
    EXPECT_TRUE(g_heard.empty());
}

}  // namespace
