/*
 * Holds the process-wide linear-prediction state behind the score functions: a 64-slot table of
 * data-set names and opened data sets with a current slot, and the settings the other score
 * functions store. dataset finds a slot by name, reusing an open data set or opening the file
 * through openInto. openInto makes that slot current even when the open fails. The Get functions
 * hand notes the current data set and copies of the settings. LPCprofile builds the instruments'
 * two function tables on its first call only.
 */
#include "setup.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "DataSet.h"
#include "Sonovar.h"
#include "gen/gen.h"
#include "lpcdefs.h"
#include "message.h"
#include "stringids.h"

namespace {

// The 65th distinct name finds no free slot and is refused.
constexpr int kMaxDatasets = 64;

// A slot is in use when it has a name; it holds a data set only when its
// open succeeded. The table keeps its one reference on each data set for the
// life of the process.
DataSet *g_datasets[kMaxDatasets];
std::string g_dataset_names[kMaxDatasets];
// Changed only when dataset finds or takes a slot; a null name or a full table leaves it as it
// was.
int g_currentDataset = 0;

float thresh = 0.0f;
double lowthresh = 0.0;
double highthresh = 1.0;
float randamp = 0.0f;
float unvoiced_rate = 0.0f;
float risetime = 0.0f;
float decaytime = 0.0f;
float cutoff = 0.0f;
float maxdev = 0.0f;
float perperiod = 1.0f;
float hnfactor = 1.0f;
bool autoCorrect = false;
// 1 after set_thresh saw a lower threshold of exactly -1, set even when that call then refuses the
// pair.
int HOBBESSTUPIDUNVOICEDFLAG = 0;
int LPCprof_called = 0;

// Opens `name` into slot `slot` and makes it current: the frame count, or -1.
double openInto(int slot, const char *name, int npoles) {
    // Slot, name and current slot are set before the open, so a failed open leaves a named but
    // empty slot. GetDataSet reports that slot as -1, and the next dataset call with the name
    // tries the file again.
    g_currentDataset = slot;
    g_dataset_names[slot] = name;
    // This is the table's one reference; on failure it is dropped at once and the slot stays null.
    DataSet *ds = RefCounted::ref(new DataSet);
    const int64_t frames = ds->open(name, npoles, Sonovar::SR);
    if (frames < 0) {
        // A failed open that left the pole count at 0 also gets the hint about p[1], after the
        // open's own messages.
        if (ds->getNPoles() == 0)
            rterror("dataset", "For this file, you must specify the correct value for npoles in p[1].");
        ds->unref();
        return -1;
    }
    sonovar_advise("dataset", "File has %d poles and %d frames.", ds->getNPoles(), static_cast<int>(frames));
    g_datasets[slot] = ds;
    return static_cast<double>(frames);
}

// Holds at most eight values, the size of both arrays; makegen gets each value as float and as
// double.
void callMakegen(std::initializer_list<float> args) {
    float q[8] = {};
    double qq[8] = {};
    int n = 0;
    for (float a : args) {
        q[n] = a;
        qq[n] = a;
        ++n;
    }
    makegen(q, n, qq);
}

}  // namespace

int GetDataSet(DataSet **out) {
    *out = g_datasets[g_currentDataset];
    return *out ? 1 : -1;
}

void GetLPCStuff(LPCStuff *out) {
    // A -1 bound is derived from thresh and stored back: thresh 0.1 gives lowthresh 0.1 and
    // highthresh 0.100001 from here on.
    if (highthresh == -1.0) highthresh = thresh + 0.000001;
    if (lowthresh == -1.0) lowthresh = thresh;
    out->highthresh = highthresh;
    out->lowthresh = lowthresh;
    out->thresh = thresh;
    out->randamp = randamp;
    // Any nonzero rate turns unvoiced on; lpcstuff stores a rate of 1 as 0.
    out->unvoiced = unvoiced_rate != 0.0f;
    out->risetime = risetime;
    out->decaytime = decaytime;
    out->cutoff = cutoff;
}

void GetConfiguration(LPCConfiguration *out) {
    out->maxdev = maxdev;
    out->perperiod = perperiod;
    out->hnfactor = hnfactor;
    out->autoCorrect = autoCorrect;
}

int GetUnvoicedFlag() { return HOBBESSTUPIDUNVOICEDFLAG; }

void LPCprofile() {
    if (LPCprof_called) return;
    // Table 25 comes from gen 10 with 1024 points and one harmonic of amplitude 1; table 26 comes
    // from gen 7 with 512 points, a line from 0 to 1.
    callMakegen({25, 10, 1024, 1});
    callMakegen({26, 7, 512, 0, 512, 1});
    LPCprof_called = 1;
}

double dataset(float *p, int n, double *pp) {
    // The name arrives as a string id; anything else is no name.
    const char *name = n > 0 ? string_from_id(pp[0]) : nullptr;
    if (!name) {
        rterror("dataset", "NULL file name");
        return -1;
    }
    // p[1] is clamped to ±1e9 before the int conversion, so huge or infinite values can't overflow
    // it. fmin and fmax drop a NaN, which makes it 1e9 and leaves the open to refuse it. A missing
    // p[1] is 0: take the count from the header.
    const int npoles = n > 1 ? static_cast<int>(std::fmax(-1e9, std::fmin(1e9, p[1]))) : 0;
    int slot = 0;
    // Names fill slots from 0 without gaps and are never cleared, so the first empty name ends the
    // search; e.g. after a.lpc and b.lpc a new name takes slot 2.
    for (; slot < kMaxDatasets && !g_dataset_names[slot].empty(); ++slot) {
        if (g_dataset_names[slot] != name) continue;
        // A slot whose open failed holds no data set: try the file again.
        if (!g_datasets[slot]) return openInto(slot, name, npoles);
        // A reused data set keeps the pole count it was opened with; this call's npoles is ignored
        // and the stored frame count is returned.
        g_currentDataset = slot;
        sonovar_advise("dataset", "Using already open dataset at slot %d", slot);
        return static_cast<double>(g_datasets[slot]->getFrameCount());
    }
    // Reached only when all 64 names are taken and none matched.
    if (slot == kMaxDatasets) {
        rterror("dataset", "Maximum number of datasets exceeded");
        return -1;
    }
    return openInto(slot, name, npoles);
}

double lpcstuff(float *p, int n, double *) {
    // Rise and decay reset to 0.01 and 0.1 on every call, and cutoff to 0 without p[5]. thresh,
    // randamp and the unvoiced rate keep earlier values when not given.
    risetime = 0.01f;
    decaytime = 0.1f;
    if (n > 0) thresh = p[0];
    if (n > 1) randamp = p[1];
    if (n > 2) unvoiced_rate = p[2];
    if (n > 3) risetime = p[3];
    if (n > 4) decaytime = p[4];
    cutoff = n > 5 ? p[5] : 0.0f;
    // Names the current slot, even one whose open failed.
    sonovar_advise("lpcstuff", "Adjusting settings for %s.", g_dataset_names[g_currentDataset].c_str());
    sonovar_advise("lpcstuff", "Thresh: %g  Randamp: %g  EnvRise: %g  EnvDecay: %g",
                   static_cast<double>(thresh), static_cast<double>(randamp), static_cast<double>(risetime),
                   static_cast<double>(decaytime));
    // A rate of exactly 1 is stored as 0, so GetLPCStuff reports unvoiced off; other nonzero rates
    // stay.
    if (unvoiced_rate == 1.0f) {
        sonovar_advise("lpcstuff", "Unvoiced rate option not yet working.");
        unvoiced_rate = 0.0f;
    }
    return 0;
}

double set_thresh(float *p, int n, double *) {
    const float lower = n > 0 ? p[0] : 0.0f;
    const float upper = n > 1 ? p[1] : 0.0f;
    HOBBESSTUPIDUNVOICEDFLAG = lower == -1.0f ? 1 : 0;
    // Written negated so a NaN bound is refused; equal bounds are refused as well, e.g. (0.1,
    // 0.1).
    if (!(lower < upper)) {
        rterror("set_thresh", "upper thresh must be >= lower!");
        return -1;
    }
    lowthresh = lower;
    highthresh = upper;
    // thresh follows the upper bound, replacing any value lpcstuff stored.
    thresh = upper;
    sonovar_advise("set_thresh", "lower error threshold: %0.6f  upper error threshold: %0.6f", lowthresh,
                   highthresh);
    return lower;
}

double set_hnfactor(float *p, int n, double *) {
    const float factor = n > 0 ? p[0] : 0.0f;
    // Not a number is no factor either: it would make the harmonic count
    // meaningless.
    if (!(factor >= 0.01f) || !std::isfinite(factor)) {
        // The earlier hnfactor stays; the rejected value is still returned rather than -1.
        sonovar_warn("set_hnfactor", "hnfactor must be greater than 0.01...ignoring");
        return factor;
    }
    hnfactor = factor;
    sonovar_advise("set_hnfactor", "Harmonic count factor set to %g", static_cast<double>(hnfactor));
    return factor;
}

double freset(float *p, int n, double *) {
    const float rate = n > 0 ? p[0] : 0.0f;
    // The rate divides the array size and the stretch length.
    if (!(rate > 0.0f) || !std::isfinite(rate)) {
        rterror("freset", "Frame reinitialization rate must be greater than 0.");
        return -1;
    }
    perperiod = rate;
    sonovar_advise("freset", "Frame reinitialization reset to %f times per period.",
                   static_cast<double>(perperiod));
    return rate;
}

double setdev(float *p, int n, double *) {
    // Positive values are a deviation in Hz; setdevfactor stores its factor negated in this field,
    // e.g. 0.5 becomes -0.5.
    maxdev = n > 0 ? p[0] : 0.0f;
    sonovar_advise("setdev", "pitch deviation set to %g Hz", static_cast<double>(maxdev));
    return maxdev;
}

double setdevfactor(float *p, int n, double *) {
    const float factor = n > 0 ? p[0] : 0.0f;
    maxdev = -factor;
    sonovar_advise("setdevfactor", "pitch deviation factor: %g", static_cast<double>(factor));
    return factor;
}

double use_autocorrect(float *p, int n, double *) {
    const float flag = n > 0 ? p[0] : 0.0f;
    autoCorrect = flag != 0.0f;
    sonovar_advise("autocorrect", "auto-frame-correction turned %s", autoCorrect ? "on" : "off");
    return flag;
}
