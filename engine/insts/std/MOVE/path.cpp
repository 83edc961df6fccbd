#include "path.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ftable.h"
#include "gen/gen.h"
#include "message.h"
#include "numeric.h"
#include "ugens.h"

namespace {

double g_rholoc[kPathPoints] = {};
double g_thetaloc[kPathPoints] = {};
bool g_cartflag = false;
double g_mindiff = 0.0;

// Spreads (time, a, b) triplets over the two tables; nothing changes unless
// both lines are drawn.
double setTriplets(const char *name, float *p, int n, int most, bool cartesian) {
    if (n == 0 || n % 3 != 0) return die(name, "Incorrect number of args. Check triplets!");
    const int triplets = n / 3;
    if (triplets > most) return die(name, "Too many triplets: at most %d.", most);
    const double toRadians = cartesian ? 1.0 : 0.017453292;
    std::vector<float> rho, theta;
    for (int t = 0; t < triplets; ++t) {
        rho.push_back(p[3 * t]);
        rho.push_back(p[3 * t + 1]);
        theta.push_back(p[3 * t]);
        theta.push_back(static_cast<float>(p[3 * t + 2] * toRadians));
    }
    std::vector<double> a(kPathPoints), b(kPathPoints);
    const short count = static_cast<short>(rho.size());
    if (setline(rho.data(), count, kPathPoints, a.data()) < 0 ||
        setline(theta.data(), count, kPathPoints, b.data()) < 0)
        return die(name, "Path times must not decrease.");
    std::copy(a.begin(), a.end(), g_rholoc);
    std::copy(b.begin(), b.end(), g_thetaloc);
    g_cartflag = cartesian;
    return 0.0;
}

// Copies up to kPathPoints values of a legacy table, holding its last value
// when it is shorter.
void copyTable(const double *table, int length, double *dest) {
    for (int i = 0; i < kPathPoints; ++i) dest[i] = table[std::min(i, length - 1)];
}

// A slot that is not a number would be slot 0 as an int: either one is
// refused as makegen refuses it, and nothing is loaded.
double loadTables(const char *name, float *p, int n, bool cartesian) {
    if (n != 2) return die(name, "Incorrect number of args. Should have 2.");
    if (std::isnan(p[0]) || std::isnan(p[1])) return refuse_gen_slot(name);
    const int slots[2] = {saturate_int(p[0]), saturate_int(p[1])};
    double *tables[2];
    int lengths[2];
    for (int k = 0; k < 2; ++k) {
        tables[k] = floc(slots[k]);
        if (!tables[k]) return die(name, "You haven't made function table %d.", slots[k]);
        lengths[k] = fsize(slots[k]);
        if (lengths[k] <= 0) return die(name, "You haven't made function table %d.", slots[k]);
    }
    copyTable(tables[0], lengths[0], g_rholoc);
    copyTable(tables[1], lengths[1], g_thetaloc);
    sonovar_advise(name, "Functions loaded.");
    g_cartflag = cartesian;
    return 0.0;
}

}  // namespace

PathSetup currentPath() {
    PathSetup s;
    s.rho = g_rholoc;
    s.theta = g_thetaloc;
    s.cartesian = g_cartflag;
    s.mindiff = g_mindiff;
    return s;
}

double m_path(float *p, int n, double * /*pp*/) { return setTriplets("path", p, n, 100, false); }

double m_cpath(float *p, int n, double * /*pp*/) { return setTriplets("cpath", p, n, 50, true); }

double m_param(float *p, int n, double * /*pp*/) { return loadTables("param", p, n, false); }

double m_cparam(float *p, int n, double * /*pp*/) { return loadTables("cparam", p, n, true); }

double m_threshold(float *p, int n, double * /*pp*/) {
    g_mindiff = n > 0 ? p[0] : 0.0;
    sonovar_advise("threshold", "Source location updated every %.2f msec.", g_mindiff * 1000.0);
    return 0.0;
}
