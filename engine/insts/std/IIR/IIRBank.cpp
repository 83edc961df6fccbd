#include "IIRBank.h"

#include "message.h"
#include "ugens.h"

namespace {

struct FilterSpec {
    float cf, bw, amp;
};

// Written by `setup` on the parsing thread, read by notes' init on the same
// thread.
FilterSpec _filter_spec[kMaxIIRFilters];
int _num_filters = 0;

}  // namespace

const PFieldDecl kPitchedBankFields[5] = {
    {PRead::kAtStart, 0},  // p0 start, s
    {PRead::kAtStart, 0},  // p1 duration, s
    {PRead::kChanges, 0},  // p2 amplitude
    {PRead::kChanges, 0},  // p3 pitch: Hz, or octave.pitch-class below 15
    {PRead::kChanges, 0},  // p4 pan
};

double m_setup(float *p, int n, double * /*pp*/) {
    sonovar_advise("IIR setup", "centerfreq    bandwidth  relative amp");
    int k = 0;
    for (int i = 0; i < n; i += 3, ++k) {
        if (k == kMaxIIRFilters) return die("IIR setup", "Can't have more than %d filters.", kMaxIIRFilters);
        // A last triple cut short reads its missing members as 0.
        const float arg0 = p[i];
        const float arg1 = i + 1 < n ? p[i + 1] : 0.0f;
        const float arg2 = i + 2 < n ? p[i + 2] : 0.0f;
        float cf;
        if (arg0 < 0.0f)
            cf = -(arg0 * (k == 0 ? 1.0f : _filter_spec[0].cf));
        else if (arg0 < 15.0f)
            cf = static_cast<float>(cpspch(arg0));
        else
            cf = arg0;
        const float bw = arg1 < 0.0f ? -(arg1 * cf) : arg1;
        _filter_spec[k] = {cf, bw, arg2};
        sonovar_advise(nullptr, "            %10.4f %10.4f %10.4f", cf, bw, arg2);
    }
    _num_filters = k;
    return k;
}

int get_iir_filter_specs(float cf[kMaxIIRFilters], float bw[kMaxIIRFilters], float amp[kMaxIIRFilters]) {
    for (int i = 0; i < _num_filters; ++i) {
        cf[i] = _filter_spec[i].cf;
        bw[i] = _filter_spec[i].bw;
        amp[i] = _filter_spec[i].amp;
    }
    return _num_filters;
}

int IIRBankInstrument::initBank() {
    float cf[kMaxIIRFilters], bw[kMaxIIRFilters], amp[kMaxIIRFilters];
    const int n = get_iir_filter_specs(cf, bw, amp);
    if (n == 0) return die(name(), "You must call setup() first to describe filters.");
    _filters.clear();
    _gains.clear();
    _filters.reserve(n);
    _gains.reserve(n);
    for (int i = 0; i < n; ++i) {
        _filters.emplace_back(SR, cf[i], bw[i], Oreson::kRMSResponse);
        _gains.push_back(amp[i]);
    }
    return 0;
}
