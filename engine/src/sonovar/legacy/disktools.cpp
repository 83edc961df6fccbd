// Score functions beside the legacy disk layer: unit queries, header
// printing, resetting stored peaks, copying between units, reading legacy
// tables by index, data files for the table generators and the disabled
// shell command.
#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>

#include "disk_internal.h"
#include "diskunits.h"
#include "fileopen.h"
#include "ftable.h"
#include "gen/gen.h"
#include "message.h"
#include "numeric.h"
#include "stringids.h"

using legacydisk::argUnit;
using legacydisk::descriptorUnit;

namespace {

FILE *g_datafiles[kLegacyDataFiles + 1];

int unitNumber(const LegacyUnit *u) { return static_cast<int>(u - legacy_unit(0)); }

// The unit a query names: null after a fatal message outside the table;
// *opened is false (after a warning and closing all) when it was never
// opened.
LegacyUnit *queriedUnit(const char *name, float *p, int n, bool *opened) {
    *opened = false;
    LegacyUnit *u = argUnit(name, n > 0 ? p[0] : 0.0f);
    if (!u) return nullptr;
    if (!u->isopen) {
        sonovar_warn(name, "You haven't opened file %d yet!\n", unitNumber(u));
        closesf();
        return u;
    }
    *opened = true;
    return u;
}

// Runs `value` on an opened unit: -1 outside the table, 0 when not opened.
template <class F>
double query(const char *name, float *p, int n, F value) {
    bool opened;
    LegacyUnit *u = queriedUnit(name, p, n, &opened);
    if (!u) return -1;
    return opened ? value(*u) : 0.0;
}

double storedPeak(const char *name, float *p, int n, int channel) {
    return query(name, p, n, [&](LegacyUnit &u) -> double {
        if (u.sfdesc.timetag <= 0) {
            sonovar_warn(name, "File %d has no peak stats!\n", unitNumber(&u));
            return 0.0;
        }
        if (channel >= 0) return channel < SF_MAXCHAN ? u.sfdesc.peak[channel] : 0.0;
        float largest = 0;
        for (int c = 0; c < u.sfdesc.chans && c < SF_MAXCHAN; ++c)
            if (u.sfdesc.peak[c] > largest) largest = u.sfdesc.peak[c];
        return largest;
    });
}

void printLine(const char *text) { MMPrint::append(INT_MIN, text); }

// The table of slot p[0] and the index pp[1], checked under `name`; null
// after a fatal message. A slot that is not a number would be slot 0 as an
// int: it is refused as makegen refuses it.
const double *sampledTable(const char *name, float *p, int n, double *pp, int *size, double *index) {
    const float slotArg = n > 0 ? p[0] : 0.0f;
    if (std::isnan(slotArg)) {
        refuse_gen_slot(name);
        return nullptr;
    }
    const int slot = saturate_int(slotArg);
    const double *table = floc(slot);
    if (!table) {
        die(name, "You haven't created function number %d.\n", slot);
        return nullptr;
    }
    *index = n > 1 ? pp[1] : 0.0;
    if (!(*index >= 0)) {
        die(name, "The index %g is below 0.", *index);
        return nullptr;
    }
    *size = fsize(slot);
    return *size > 0 ? table : nullptr;
}

}  // namespace

double m_sr(float *p, int n, double *) {
    return query("sr", p, n, [](LegacyUnit &u) { return static_cast<double>(u.sfdesc.srate); });
}

double m_chans(float *p, int n, double *) {
    return query("chans", p, n, [](LegacyUnit &u) { return static_cast<double>(u.sfdesc.chans); });
}

double m_class(float *p, int n, double *) {
    return query("class", p, n, [](LegacyUnit &u) { return static_cast<double>(u.sfdesc.bytesPerSample); });
}

double m_dur(float *p, int n, double *) {
    return query("dur", p, n, [](LegacyUnit &u) {
        // A data location past the end of the file leaves no samples.
        const float bytes = static_cast<float>(std::max<int64_t>(u.sfst.st_size - u.headersize, 0));
        return static_cast<double>(bytes / u.sfdesc.bytesPerSample / u.sfdesc.chans / u.sfdesc.srate);
    });
}

double m_peak(float *p, int n, double *) { return storedPeak("peak", p, n, -1); }
double m_left(float *p, int n, double *) { return storedPeak("left", p, n, 0); }
double m_right(float *p, int n, double *) { return storedPeak("right", p, n, 1); }

double m_info(float *p, int n, double *) {
    int fno = 0;
    LegacyUnit *u = descriptorUnit("info", n > 0 ? p[0] : 0.0f, &fno);
    if (!u) return -1;
    return sfstats(u->sfd) == 0 ? 0 : -1;
}

void printsf(const SFHEADER *sfh) {
    char line[256];
    std::snprintf(line, sizeof line, "sr: %f  nchans: %d  class: %d\n", static_cast<double>(sfh->srate),
                  static_cast<int>(sfh->chans), static_cast<int>(sfh->bytesPerSample));
    printLine(line);
    if (sfh->timetag == 0) {
        printLine("(no maxamp stats)\n");
        return;
    }
    for (int c = 0; c < sfh->chans && c < SF_MAXCHAN; ++c) {
        std::snprintf(line, sizeof line, "channel %d:  maxamp: %g  loc: %ld\n", c,
                      static_cast<double>(sfh->peak[c]), static_cast<long>(sfh->peakloc[c]));
        printLine(line);
    }
    const time_t when = sfh->timetag;
    struct tm local;
    char stamp[64] = "";
    if (localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%a %b %d %H:%M:%S %Z %Y", &local);
    std::snprintf(line, sizeof line, "maxamp updated: %s\n", stamp);
    printLine(line);
}

int sfstats(int fd) {
    if (fd < 0) return -1;
    const off_t where = lseek(fd, 0, SEEK_CUR);
    if (where < 0 || lseek(fd, 0, SEEK_SET) < 0) return -1;
    SFHEADER h;
    std::memset(&h, 0, sizeof h);
    const int r = sfl_rheader(fd, &h);
    // The unit's block position is the caller's.
    lseek(fd, where, SEEK_SET);
    if (r != 0) return -1;
    std::printf("stats for soundfile w/ descriptor %d:\n\n", fd);
    std::printf("channels: %d\tsampling rate: %f", static_cast<int>(h.chans), static_cast<double>(h.srate));
    std::puts(h.bytesPerSample == 2 ? "\tinteger file" : "\tfloating point file");
    if (getsfcode(&h, 1)) {
        std::puts("\nMAXAMP structure found, containing:");
        std::puts("\tchannel #\tmaxamp\tsample #");
        for (int c = 0; c < h.chans && c < SF_MAXCHAN; ++c)
            std::printf("\t %d\t %f\t %ld\n\n", c, static_cast<double>(h.peak[c]),
                        static_cast<long>(h.peakloc[c]));
    }
    if (getsfcode(&h, 2)) {
        std::puts("\nSFCOMMENT structure found, containing:");
        std::printf("  %s\n\n", h.comment);
    }
    std::fflush(stdout);
    return 0;
}

double m_sfprint(float *p, int n, double *) {
    LegacyUnit *u = argUnit("sfprint", n > 0 ? p[0] : 0.0f);
    if (!u) return -1;
    std::fprintf(stderr, "Header info for file number %d\n", unitNumber(u));
    printsf(&u->sfdesc);
    return 0;
}

double m_resetamp(float *p, int n, double *) {
    LegacyUnit *u = argUnit("resetamp", n > 0 ? p[0] : 0.0f);
    if (!u) return -1;
    const int fno = unitNumber(u);
    if (!u->isopen) {
        std::printf("File number %d has not been opened\n", fno);
        std::fflush(stdout);
        return -1;
    }
    if (u->sfd < 0) {
        sonovar_warn("resetamp", "File %d has been closed.", fno);
        return -1;
    }
    if (!legacydisk::writableUnit(*u, fno) || !legacydisk::headerRewritable("resetamp", *u, fno) ||
        !legacydisk::chunksInPlace("resetamp", *u, fno))
        return -1;
    for (int c = 0; c < u->sfdesc.chans && c < SF_MAXCHAN; ++c) {
        u->sfm.value[c] = 0;
        u->sfm.samploc[c] = 0;
    }
    const off_t pos = lseek(u->sfd, 0, SEEK_SET);
    if (pos < 0) {
        std::fputs("Bad lseek to beginning of file\n", stderr);
        std::perror("lseek");
        closesf();
        return -1;
    }
    u->filepointer = pos;
    putsfcode(&u->sfdesc, reinterpret_cast<const char *>(&u->sfm),
              reinterpret_cast<const char *>(&legacydisk::ampcode));
    if (legacydisk::rewriteHeader("resetamp", *u, fno) != 0) {
        closesf();
        return -1;
    }
    std::printf("reset header amplitudes to 0 in file %d\n", fno);
    std::fflush(stdout);
    return 0;
}

double m_sfcopy(float *p, int n, double *) {
    if (n < 1) {
        std::fputs("(sfcopy(input_fno,output_fno,input_skip,output_skip,dur)\n", stderr);
        return -1;
    }
    int in = 0, out = 0;
    LegacyUnit *ui = descriptorUnit("sfcopy", p[0], &in);
    if (!ui) return -1;
    LegacyUnit *uo = descriptorUnit("sfcopy", n > 1 ? p[1] : 0.0f, &out);
    if (!uo) return -1;
    // A raw copy is only right between units whose samples are laid out
    // alike, byte order included.
    if (ui->sfdesc.chans != uo->sfdesc.chans || ui->sfdesc.bytesPerSample != uo->sfdesc.bytesPerSample ||
        ui->swap_bytes != uo->swap_bytes) {
        std::fputs("Input and output specifications do not match. Canot copy.\n", stderr);
        closesf();
        return -1;
    }
    const float inskip = n > 2 ? p[2] : 0.0f;
    const float outskip = n > 3 ? p[3] : 0.0f;
    const float dur = n > 4 ? p[4] : 0.0f;
    const double frames = setnote(inskip, dur, in);
    if (frames < 0) return -1;
    // One unit for both: the output's positioning moves the descriptor the
    // input reads from, so each keeps its own position.
    const bool oneUnit = ui == uo;
    const off_t inStart = oneUnit ? lseek(ui->sfd, 0, SEEK_CUR) - ui->blockbytes : 0;
    if (setnote(outskip, dur, out) < 0) return -1;
    if ((!oneUnit && _backup(in) < 0) || _backup(out) < 0) return -1;
    const int frame = ui->sfdesc.chans * ui->sfdesc.bytesPerSample;
    // A count saturated from an infinite or huge duration is beyond any file
    // and copies to the end of the input, as any long one does; kept where
    // counting its bytes cannot overflow.
    const double most = 0x1p58;
    const int64_t bytes =
        (frames >= most ? static_cast<int64_t>(most) : static_cast<int64_t>(frames)) * frame;
    const off_t inAt = oneUnit ? inStart : lseek(ui->sfd, 0, SEEK_CUR);
    const off_t outAt = lseek(uo->sfd, 0, SEEK_CUR);
    if (inAt < 0 || outAt < 0) {
        std::perror("lseek");
        return -1;
    }
    // The input is what it holds from its position as the copy begins, up
    // to the end of its samples (never a chunk that follows them), whatever
    // the copy then writes into the same file.
    // Whole frames only: a sound that took in a chunk may end within one.
    const int64_t held = std::max<int64_t>(legacydisk::samplesEnd(*ui) - inAt, 0) / frame * frame;
    const int64_t reach = std::min(bytes, held);
    // Refused before anything is written.
    if (reach > 0 && !legacydisk::spanWritable("sfcopy", *uo, out, outAt, reach)) return -1;
    std::fprintf(stderr, "Copy %lld bytes\n", static_cast<long long>(bytes));

    // Within one file an output that lies ahead of the input and overlaps it
    // is copied from the end, so that no block reads what the copy wrote.
    const bool backward = legacydisk::sameFile(*ui, *uo) && outAt > inAt && outAt < inAt + reach;
    const int64_t block = ui->blockbytes;
    int64_t done = 0;
    while (done < reach) {
        const int64_t piece = std::min(reach - done, block);
        const int64_t offset = backward ? reach - done - piece : done;
        if (lseek(ui->sfd, inAt + offset, SEEK_SET) < 0) {
            std::perror("lseek");
            return -1;
        }
        const ssize_t got = legacydisk::readFull(ui->sfd, ui->sndbuf.data(), static_cast<size_t>(piece));
        if (got <= 0 || (backward && got != piece)) {
            std::fputs("Apparent eof on input\n", stderr);
            return -1;
        }
        if (lseek(uo->sfd, outAt + offset, SEEK_SET) < 0) {
            std::perror("lseek");
            return -1;
        }
        const ssize_t put = legacydisk::writeSamples(*uo, ui->sndbuf.data(), static_cast<size_t>(got));
        ui->filepointer += got;
        if (put != got) {
            std::fputs("Trouble writing output file\n", stderr);
            closesf();
            return -1;
        }
        done += got;
    }
    // Both stand past what they copied, as after a copy block by block.
    if ((!oneUnit && lseek(ui->sfd, inAt + done, SEEK_SET) < 0) ||
        lseek(uo->sfd, outAt + done, SEEK_SET) < 0) {
        std::perror("lseek");
        return -1;
    }
    if (reach < bytes) {
        std::fputs("Apparent eof on input\n", stderr);
        return -1;
    }
    if (fsync(uo->sfd) != 0) {
        std::fputs("trouble fsyncing file", stderr);
        closesf();
        return -1;
    }
    std::fputs("Copy completed\n", stderr);
    return 0;
}

double m_sampfunc(float *p, int n, double *pp) {
    int size = 0;
    double index = 0;
    const double *table = sampledTable("sampfunc", p, n, pp, &size, &index);
    if (!table) return -1;
    const int i = index >= size - 1 ? size - 1 : static_cast<int>(index);
    return table[i];
}

double m_sampfunci(float *p, int n, double *pp) {
    int size = 0;
    double index = 0;
    const double *table = sampledTable("sampfunci", p, n, pp, &size, &index);
    if (!table) return -1;
    const int last = size - 1;
    // At and past the end the last value, an infinite index included.
    if (index >= last) return table[last];
    const int i = static_cast<int>(index);
    return table[i] + (table[i + 1] - table[i]) * (index - i);
}

FILE *legacy_datafile(int number) {
    return number >= 1 && number <= kLegacyDataFiles ? g_datafiles[number] : nullptr;
}

double m_infile(float *p, int n, double *pp) {
    const int number = saturate_int(n > 1 ? p[1] : 0.0f);
    if (number < 1 || number > kLegacyDataFiles)
        return die("infile", "File number must be between 1 and %d.", kLegacyDataFiles);
    const char *path = n > 0 ? string_from_id(pp[0]) : nullptr;
    if (!path) path = "";
    if (g_datafiles[number]) {
        std::fclose(g_datafiles[number]);
        g_datafiles[number] = nullptr;
    }
    FILE *f = fopen_file_for_reading(path, "r");
    if (!f) return die("infile", "Cannot find %s ... not opened.", path);
    g_datafiles[number] = f;
    sonovar_advise("infile", "Datafile %s opened as file %d.", path, number);
    return number;
}

double m_system(float *, int n, double *pp) {
    const char *command = n > 0 ? string_from_id(pp[0]) : nullptr;
    sonovar_warn("system", "the system command %s not allowed on iDevices", command ? command : "");
    return -1;
}
