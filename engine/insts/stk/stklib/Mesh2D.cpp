/*
 * Simulates the mesh as four travelling-wave arrays, kept twice (a_ and b_). Each tick reads one
 * set and writes the other, alternating on the low bit of counter_, so noteOn must add its strike
 * to the set the next tick reads. Interior junctions scatter the incoming waves. The x = 0 and y =
 * 0 edges reflect through one-pole filters, and the far edges reflect without loss.
 */
#include "Mesh2D.h"

#include <cmath>

#include "Toolkit.h"

namespace {
short limitLength(short n, const char *name) {
    // Lengths below 2 become 2 and lengths above kMaxNodes become kMaxNodes, so 20 gives 12.
    if (n <= 1) {
        Toolkit::advise("Mesh2D", "set%s(%d): Minimum length is 2!", name, n);
        return 2;
    }
    if (n > Mesh2D::kMaxNodes) {
        Toolkit::advise("Mesh2D", "set%s(%d): Maximum length is %d!", name, n, Mesh2D::kMaxNodes);
        return Mesh2D::kMaxNodes;
    }
    return n;
}

// The node index of a strike fraction along a dimension of n nodes.
short inputIndex(double factor, short n, const char *axis) {
    // NaN is tested first: every comparison with it is false, and converting it to short is
    // undefined.
    if (std::isnan(factor)) {
        Toolkit::advise("Mesh2D", "setInputPosition %sFactor value is not a number!", axis);
        return 0;
    }
    if (factor < 0.0) {
        Toolkit::advise("Mesh2D", "setInputPosition %sFactor value is less than 0.0!", axis);
        return 0;
    }
    if (factor > 1.0) {
        Toolkit::advise("Mesh2D", "setInputPosition %sFactor value is greater than 1.0!", axis);
        return static_cast<short>(n - 1);
    }
    // Truncates toward the first node: factor 0.5 with n = 12 gives 5.
    return static_cast<short>((n - 1) * factor);
}
}  // namespace

Mesh2D::Mesh2D(short nx, short ny) : nx_(limitLength(nx, "NX")), ny_(limitLength(ny, "NY")) {
    // All kMaxNodes filters are set, not only the nx and ny that the mesh uses.
    for (int i = 0; i < kMaxNodes; ++i) {
        yFilters_[i].setPole(0.05);
        yFilters_[i].setGain(0.99);
    }
    for (int i = 0; i < kMaxNodes; ++i) {
        xFilters_[i].setPole(0.05);
        xFilters_[i].setGain(0.99);
    }
}

void Mesh2D::setDecay(double decayFactor) {
    double gain = decayFactor;
    if (std::isnan(gain)) {
        // No nearest limit: the edges keep their gain.
        Toolkit::advise("Mesh2D", "setDecay decayFactor value is not a number!");
        return;
    }
    if (gain < 0.0) {
        Toolkit::advise("Mesh2D", "setDecay decayFactor value is less than 0.0!");
        gain = 0.0;
    } else if (gain > 1.0) {
        Toolkit::advise("Mesh2D", "setDecay decayFactor value is greater than 1.0!");
        gain = 1.0;
    }
    for (int i = 0; i < kMaxNodes; ++i) {
        xFilters_[i].setGain(gain);
        yFilters_[i].setGain(gain);
    }
}

void Mesh2D::setInputPosition(double xFactor, double yFactor) {
    inputX_ = inputIndex(xFactor, nx_, "x");
    inputY_ = inputIndex(yFactor, ny_, "y");
}

void Mesh2D::noteOn(double frequency, double amplitude) {
    (void) frequency;
    // An odd counter_ means the next tick reads b_, so the strike lands in the set about to be
    // read.
    Waves &r = (counter_ & 1) ? b_ : a_;
    r.xp[inputX_][inputY_] += amplitude;
    r.yp[inputX_][inputY_] += amplitude;
}

void Mesh2D::noteOff(double amplitude) { (void) amplitude; }

double Mesh2D::step(const Waves &__restrict r, Waves &__restrict w) {
    const int nx = nx_, ny = ny_;
    // Every junction reads only the set r and writes only the set w, so each
    // can be scattered as soon as it is summed.
    for (int x = 0; x < nx - 1; ++x) {
        const double *__restrict xp = r.xp[x], *__restrict xmNext = r.xm[x + 1];
        const double *__restrict yp = r.yp[x], *__restrict ym = r.ym[x];
        double *__restrict v = v_[x];
        double *__restrict wxpNext = w.xp[x + 1], *__restrict wyp = w.yp[x];
        double *__restrict wxm = w.xm[x], *__restrict wym = w.ym[x];
        for (int y = 0; y < ny - 1; ++y) {
            // Equal-impedance junction: half the sum of the four incoming waves. Each outgoing
            // wave is that value minus the wave that arrived from its own direction.
            const double j = 0.5 * (xp[y] + xmNext[y] + yp[y] + ym[y + 1]);
            v[y] = j;
            wxpNext[y] = j - xmNext[y];
            wyp[y + 1] = j - ym[y + 1];
            wxm[y] = j - xp[y];
            wym[y] = j - yp[y];
        }
    }
    // The x = 0 edge sends -x waves back as +x through each row's filter. The x = nx - 1 edge
    // returns +x waves as -x unchanged.
    for (int y = 0; y < ny - 1; ++y) {
        w.xp[0][y] = yFilters_[y].tick(r.xm[0][y]);
        w.xm[nx - 1][y] = r.xp[nx - 1][y];
    }
    // Likewise in y: the y = 0 edge goes through each column's filter, and the y = ny - 1 edge
    // reflects unchanged.
    for (int x = 0; x < nx - 1; ++x) {
        w.yp[x][0] = xFilters_[x].tick(r.ym[x][0]);
        w.ym[x][ny - 1] = r.yp[x][ny - 1];
    }
    // Reads r, the waves from before this step; for a 12 by 12 mesh these are xp[11][10] and
    // yp[10][11].
    return r.xp[nx - 1][ny - 2] + r.yp[nx - 2][ny - 1];
}

double Mesh2D::tick0() { return step(a_, b_); }
double Mesh2D::tick1() { return step(b_, a_); }

double Mesh2D::tick() {
    lastOutput_ = (counter_ & 1) ? tick1() : tick0();
    ++counter_;
    return lastOutput_;
}

void Mesh2D::controlChange(int number, double value) {
    (void) number;
    // Only checks the range; no state changes.
    const double norm = value / 128.0;
    if (norm < 0.0)
        Toolkit::advise("Mesh2D", "Control value less than zero!");
    else if (norm > 1.0)
        Toolkit::advise("Mesh2D", "Control value greater than 128.0!");
}
