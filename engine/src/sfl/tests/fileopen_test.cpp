// The rules for opening files by name, against the names a score must not
// get through: what each opens, what it refuses and why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fileopen.h"
#include "hostile_paths.h"

namespace {

using hostile::contents;
using hostile::kKept;
using hostile::Paths;

// A descriptor as the engine gets it: closed on exec; non-blocking when
// opened for reading (a kernel file that waits for data cannot hold a read),
// blocking when opened for writing.
void expectPlainDescriptor(int fd, bool reading) {
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, reading ? O_NONBLOCK : 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}

TEST(FileOpen, ReadingTakesOnlyRegularFiles) {
    hostile::expectReadsOnlyRegularFiles([](const std::string &path) {
        const int fd = open_file_for_reading(path.c_str());
        if (fd >= 0) close(fd);
        return fd >= 0;
    });
}

TEST(FileOpen, WritingKeepsToClobberAndNeverFollowsLinks) {
    hostile::expectWritesByTheRule([](const std::string &path, bool clobber) {
        const int fd = open_file_for_writing(path.c_str(), clobber);
        if (fd < 0) return false;
        const bool wrote = write(fd, "new\n", 4) == 4;
        close(fd);
        return wrote;
    });
}

TEST(FileOpen, ReasonsForReading) {
    Paths p;
    const std::string big = p.fresh("big");
    {
        // Sparse: 65 bytes over a limit of 64.
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 65), 0);
        close(fd);
    }
    const struct {
        std::string path;
        FileRefusal refusal;
        int err;
    } refused[] = {
        {p.fifo, FileRefusal::kNotRegular, EINVAL}, {"/dev/zero", FileRefusal::kNotRegular, EINVAL},
        {p.dir, FileRefusal::kNotRegular, EINVAL},  {p.dangling, FileRefusal::kSystem, ENOENT},
        {big, FileRefusal::kTooLarge, EFBIG},
    };
    for (const auto &c : refused) {
        FileRefusal why = FileRefusal::kNone;
        EXPECT_EQ(open_file_for_reading(c.path.c_str(), &why, 64), -1) << c.path;
        EXPECT_EQ(why, c.refusal) << c.path;
        EXPECT_EQ(errno, c.err) << c.path;
    }
    EXPECT_STREQ(file_refusal_text(FileRefusal::kNotRegular, EINVAL), "not a regular file");
    EXPECT_STREQ(file_refusal_text(FileRefusal::kTooLarge, EFBIG), "too large");
    EXPECT_STREQ(file_refusal_text(FileRefusal::kSystem, ENOENT), "No such file or directory");

    // A link is followed for reading; a file at the limit is read.
    FileRefusal why = FileRefusal::kSystem;
    FILE *f = fopen_file_for_reading(p.link.c_str(), "r", &why, sizeof kKept - 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(why, FileRefusal::kNone);
    expectPlainDescriptor(fileno(f), true);
    char line[16] = {};
    EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, kKept);
    std::fclose(f);
    const int fd = open_file_for_reading(p.existing.c_str(), nullptr, 0, O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "K", 1), 1);
    close(fd);
    EXPECT_EQ(contents(p.existing), "Kept\n");

    // A file opened to be changed in place is written: a link is not
    // followed then.
    FileRefusal changing = FileRefusal::kNone;
    EXPECT_EQ(open_file_for_reading(p.link.c_str(), &changing, 0, O_RDWR), -1);
    EXPECT_EQ(changing, FileRefusal::kLink);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(contents(p.target), kKept);
}

TEST(FileOpen, ReasonsForWriting) {
    Paths p;
    // A FIFO that has a reader would open at once: it is refused all the
    // same, and nothing reaches the reader.
    const int reader = open(p.fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const struct {
        std::string path;
        bool clobber;
        FileRefusal refusal;
        int err;
    } refused[] = {
        {p.existing, false, FileRefusal::kSystem, EEXIST},
        {p.dangling, false, FileRefusal::kSystem, EEXIST},
        {p.link, true, FileRefusal::kLink, ELOOP},
        {p.fifo, true, FileRefusal::kNotRegular, EINVAL},
        {"/dev/zero", true, FileRefusal::kNotRegular, EINVAL},
        {p.dir, true, FileRefusal::kSystem, EISDIR},
    };
    for (const auto &c : refused) {
        FileRefusal why = FileRefusal::kNone;
        EXPECT_EQ(open_file_for_writing(c.path.c_str(), c.clobber, &why), -1) << c.path;
        EXPECT_EQ(why, c.refusal) << c.path;
        EXPECT_EQ(errno, c.err) << c.path;
    }
    char buf[8];
    EXPECT_EQ(read(reader, buf, sizeof buf), 0);
    close(reader);
    EXPECT_TRUE(p.untouched());
    EXPECT_STREQ(file_refusal_text(FileRefusal::kLink, ELOOP), "a symbolic link, which is not followed");

    // New files get the permissions asked for, less the umask; a stream
    // opened for update can read back what it wrote.
    const mode_t mask = umask(022);
    FILE *f = fopen_file_for_writing(p.fresh("new").c_str(), false, "w+", nullptr, 0666);
    umask(mask);
    ASSERT_NE(f, nullptr);
    expectPlainDescriptor(fileno(f), false);
    std::fputs("abc", f);
    std::rewind(f);
    EXPECT_EQ(std::fgetc(f), 'a');
    std::fclose(f);
    struct stat st;
    ASSERT_EQ(stat(p.fresh("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FileOpen, ReadFullyAtGivesWhatTheFileHolds) {
    char path[] = "/tmp/sonovar_read_fully_XXXXXX";
    const int made = mkstemp(path);
    ASSERT_GE(made, 0);
    ASSERT_EQ(write(made, "0123456789", 10), 10);
    close(made);
    const int fd = open(path, O_RDONLY);
    ASSERT_GE(fd, 0);
    const struct {
        int64_t off;
        size_t n;
        ssize_t got;
        const char *bytes;
    } cases[] = {{0, 10, 10, "0123456789"},
                 {4, 3, 3, "456"},
                 {8, 5, 2, "89"},
                 {10, 4, 0, ""},
                 {20, 1, 0, ""},
                 {3, 0, 0, ""}};
    for (const auto &c : cases) {
        char buf[16] = {};
        EXPECT_EQ(read_fully_at(fd, buf, c.n, c.off), c.got) << c.off << " " << c.n;
        EXPECT_EQ(std::string(buf, size_t(c.got > 0 ? c.got : 0)), c.bytes) << c.off << " " << c.n;
    }
    close(fd);
    unlink(path);

    // A descriptor that cannot be read at an offset is an error.
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    char b[4];
    EXPECT_EQ(read_fully_at(pipefd[0], b, sizeof b, 0), -1);
    close(pipefd[0]);
    close(pipefd[1]);
}

}  // namespace
