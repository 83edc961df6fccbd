// Data files and the monitoring field that writes them, read back by a few
// lines of Python's struct module; data-file tables read files that Python
// wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Option.h"
#include "datafile.h"
#include "hostile_paths.h"
#include "pfield_control.h"
#include "tables.h"
#include "pfield_test_support.h"

using namespace pf_test;
using sonovar_test::allMessages;

namespace {

// Each test gets a fresh folder under /tmp, with the print level raised so that warnings and
// advice reach the message buffer the tests search.
class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        sonovar_test::startEngine();
        Option::print(6);  // warnings and advice are part of what is tested
        reset_print();
        char tmpl[] = "/tmp/sonovar_dataXXXXXX";
        // mkdtemp rewrites the XXXXXX of tmpl in place, so tmpl then holds the folder's name; if
        // it fails, the assertion ends SetUp before dir is set.
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir = tmpl;
    }
    // Removes the folder and every file the test wrote into it.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const char *name) const { return dir + "/" + name; }
    std::string dir;
};

// Runs a Python snippet with the file names as sys.argv[1:]; returns its
// output. Python starts slowly, so each test calls it once or twice.
std::string python(const std::string &code, const std::string &file) {
    // The script's name carries the process id, so two test processes running at once never share
    // one script file.
    const std::string script = "/tmp/sonovar_py_" + std::to_string(getpid()) + ".py";
    std::ofstream(script) << "import struct, sys\n" << code;
    // The file argument is wrapped in single quotes, so callers that join several names with "' '"
    // make the shell see separate arguments.
    FILE *p = popen(("python3 '" + script + "' '" + file + "'").c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    std::remove(script.c_str());
    return out;
}

// The reader takes the byte order from the first four bytes and unpacks a 12-byte header of three
// ints (magic, format, rate). The format indexes 'dfqihb' to pick a struct letter: kInt16 prints 4
// and is read with 'h'. Trailing bytes short of a whole value are dropped. It prints the magic in
// hex, then the format, the rate and the values.
const char kReader[] =
    "for name in sys.argv[1:]:\n"
    "    d = open(name, 'rb').read()\n"
    "    order = '<' if d[:4] == b'valk' else '>'\n"
    "    magic, fmt, rate = struct.unpack(order + '3i', d[:12])\n"
    "    code = 'dfqihb'[fmt]\n"
    "    n = (len(d) - 12) // struct.calcsize(code)\n"
    "    vals = struct.unpack(order + code * n, d[12:12 + n * struct.calcsize(code)])\n"
    "    print(hex(magic), fmt, rate, ' '.join(repr(v) for v in vals))\n";

// Integer formats drop the fraction and pin values to their range. With int16, 3.9 becomes 3 and
// -70000 becomes -32768; with byte, 300 becomes 127 and 0.5 becomes 0.
TEST_F(DataFiles, HeadersAndValuesReadBackByPython) {
    struct Case {
        int format;
        bool swap;
        const char *expect;
    } cases[] = {
        {DataFile::kInt16, false, "0x6b6c6176 4 100 3 -3 300 -32768 0"},
        {DataFile::kByte, false, "0x6b6c6176 5 100 3 -3 127 -128 0"},
        {DataFile::kInt32, true, "0x6b6c6176 3 100 3 -3 300 -70000 0"},
        {DataFile::kDouble, true, "0x6b6c6176 0 100 3.9 -3.9 300.0 -70000.0 0.5"},
        {DataFile::kInt64, false, "0x6b6c6176 2 100 3 -3 300 -70000 0"},
    };
    std::string files, expected;
    int k = 0;
    for (const Case &c : cases) {
        const std::string f = path(("v" + std::to_string(k++) + ".dat").c_str());
        {
            // The scope ends the writer's life before the same file is opened for reading and
            // handed to Python.
            DataFile df(f.c_str(), 100);
            ASSERT_EQ(0, df.openFileWrite(false));
            // A swapped header and swapped values still print the same numbers, since the reader
            // finds the byte order from the magic.
            ASSERT_EQ(0, df.writeHeader(100, c.format, c.swap));
            for (double v : {3.9, -3.9, 300.0, -70000.0, 0.5}) ASSERT_EQ(0, df.writeOne(v));
        }
        files += "' '" + f;
        expected += std::string(c.expect) + "\n";
        // The engine reads its own file back, byte order detected.
        DataFile in(f.c_str(), 1000);
        ASSERT_EQ(0, in.openFileRead());
        // readHeader returns the number of values, here 5. The rate and format passed in apply
        // only to a file without a header, as the raw file in a later test shows.
        ASSERT_EQ(5, in.readHeader(1000, DataFile::kFloat, false));
        EXPECT_EQ(c.swap, in.swapped());
        double vals[5];
        in.readFile(vals, 5);
        // The fraction was dropped on writing, so -3.9 comes back as -3 in every format but
        // kDouble.
        EXPECT_EQ(c.format == DataFile::kDouble ? -3.9 : -3.0, vals[1]);
    }
    // substr(3) drops the leading "' '", so python()'s own quotes close the list properly.
    EXPECT_EQ(expected, python(kReader, files.substr(3)));
    EXPECT_EQ(3, DataFile::formatStringToCode("int"));
    EXPECT_EQ(3, DataFile::formatStringToCode("int32"));
    EXPECT_EQ(-1, DataFile::formatStringToCode("short"));
}

TEST_F(DataFiles, MonitorWritesAtTheFileRateAndRespectsClobber) {
    const std::string f = path("mon.dat");
    // The monitor passes its source's value through: at i/999 the source gives 1000*i/999, which
    // times 0.999 is i.
    H src(table({0, 1000}));
    Option::clobber(false);
    {
        H m(make(makemonitor, {src.h, "datafile", f.c_str(), 100, "int16"}));
        ASSERT_TRUE(m);
        for (int i = 0; i < 1000; ++i) ASSERT_DOUBLE_EQ(i, m(i / 999.0) * 0.999);
    }
    // 1,000 calls at 100 per second: one value in ten, the first at once.
    const std::string out = python(kReader, f);
    // Position 0 means the output starts with the header (format 4, int16, rate 100) followed by
    // every tenth call's value.
    EXPECT_EQ(0u, out.find("0x6b6c6176 4 100 0 10 20 "));
    // The field count is the magic, the format and the rate plus 100 values: 103 fields, one more
    // than the spaces.
    EXPECT_EQ(3 + 100, std::count(out.begin(), out.end(), ' ') + 1);

    // Without clobber the file is kept: the monitor only passes values.
    reset_print();
    {
        // A rate of 0 is corrected with a message. The file already exists and clobber is off, so
        // opening fails, yet the monitor still returns the source's value, 1000 at position 1.
        H again(make(makemonitor, {src.h, "datafile", f.c_str(), 0}));
        ASSERT_TRUE(again);
        EXPECT_EQ(1000, again(1));
    }
    EXPECT_NE(std::string::npos, allMessages().find("<filerate> must be greater than zero...fixing."));
    EXPECT_NE(std::string::npos, allMessages().find("for writing: File exists"));
    EXPECT_EQ(out, python(kReader, f));

    Option::clobber(true);
    reset_print();
    {
        // "short" is not a format string, so the file gets format 1, read with 'f'. Ten calls at
        // the rate that gave 100 values from 1,000 calls leave one value, 0.0.
        H over(make(makemonitor, {src.h, "datafile", f.c_str(), 100, "short"}));
        for (int i = 0; i < 10; ++i) over(0);
    }
    EXPECT_NE(std::string::npos, allMessages().find("Invalid format string."));
    EXPECT_EQ("0x6b6c6176 1 100 0.0\n", python(kReader, f));
    Option::clobber(false);

    reset_print();
    EXPECT_EQ(nullptr, make(makemonitor, {src.h, "plot"}));
    EXPECT_NE(std::string::npos, allMessages().find("Unsupported monitor type \"plot\"."));
    reset_print();
    // "display" yields no monitor yet prints nothing, unlike "plot".
    EXPECT_EQ(nullptr, make(makemonitor, {src.h, "display"}));
    EXPECT_EQ("", allMessages());
}

TEST_F(DataFiles, TablesFromFilesPythonWrote) {
    const std::string f = path("py.dat"), empty = path("empty.dat"), raw = path("raw.dat"),
                      tinyFile = path("tiny.dat"), badFile = path("bad.dat");
    // Five files: a big-endian header of int16 with four values, a little-endian header with no
    // values, seven raw bytes, three bytes, and a header with format code 6.
    python(
        "a = sys.argv[1:]\n"
        "open(a[0], 'wb').write(struct.pack('>3i', 0x6b6c6176, 4, 50) + struct.pack('>4h', 7, -8, 9, 1000))\n"
        "open(a[1], 'wb').write(struct.pack('<3i', 0x6b6c6176, 1, 50))\n"
        "open(a[2], 'wb').write(b'abcdefg')\n"
        "open(a[3], 'wb').write(b'abc')\n"
        "open(a[4], 'wb').write(struct.pack('<3i', 0x6b6c6176, 6, 50))\n",
        f + "' '" + empty + "' '" + raw + "' '" + tinyFile + "' '" + badFile);
    // Length 0 takes the table's length from the file, 4 here; "nonorm" keeps the values as
    // written.
    H t(make(maketable, {"datafile", "nonorm", 0, f.c_str()}));
    ASSERT_TRUE(t);
    ASSERT_EQ(4, t.f()->values());
    EXPECT_EQ((std::vector<double>{7, -8, 9, 1000}),
              std::vector<double>((double *) *t.f(), (double *) *t.f() + 4));

    // A header with nothing behind it would give an empty table: refused.
    reset_print();
    EXPECT_EQ(nullptr, make(maketable, {"datafile", 0, empty.c_str()}));
    EXPECT_NE(std::string::npos, allMessages().find("holds no values"));

    // No magic: raw floats at the default rate, with the advisory.
    DataFile rawData(raw.c_str(), 1000);
    ASSERT_EQ(0, rawData.openFileRead());
    // Seven headerless bytes hold one whole 4-byte float; the three left over are ignored.
    EXPECT_EQ(1, rawData.readHeader(1000, DataFile::kFloat, false));

    reset_print();
    DataFile tiny(tinyFile.c_str(), 1000);
    ASSERT_EQ(0, tiny.openFileRead());
    // Three bytes are too few for a header or a single float, so reading the header fails.
    EXPECT_EQ(-1, tiny.readHeader(1000, DataFile::kFloat, false));
    EXPECT_NE(std::string::npos, allMessages().find("There's hardly anything in data file"));

    reset_print();
    DataFile bad(badFile.c_str(), 1000);
    ASSERT_EQ(0, bad.openFileRead());
    // Format code 6 has no meaning, so the header is rejected.
    EXPECT_EQ(-1, bad.readHeader(1000, DataFile::kFloat, false));
    EXPECT_NE(std::string::npos, allMessages().find("Invalid header in data file"));
}

// A monitor's file replaces another only with clobber, never through a link,
// and never waits on a FIFO; data-file tables read regular files only.
TEST_F(DataFiles, FilesKeepToTheOpeningRules) {
    H src(table({0, 1000}));
    // The callback reports whether the monitor opened the file, judged by the absence of the open
    // error. Clobber goes back to off so that later cases start alike.
    hostile::expectWritesByTheRule([&](const std::string &file, bool clobber) {
        Option::clobber(clobber);
        reset_print();
        {
            H m(make(makemonitor, {src.h, "datafile", file.c_str(), 100}));
            // A monitor may not be made for every path; one call is enough to make a made one
            // write.
            if (m) m(0.5);
        }
        Option::clobber(false);
        return allMessages().find("Can't open data file") == std::string::npos;
    });
    hostile::expectReadsOnlyRegularFiles([](const std::string &file) {
        reset_print();
        H t(make(maketable, {"datafile", 0, file.c_str()}));
        // True when a table was made, or when it was refused for any reason but the file not being
        // regular.
        return t || allMessages().find("for reading: not a regular file") == std::string::npos;
    });
}

}  // namespace
