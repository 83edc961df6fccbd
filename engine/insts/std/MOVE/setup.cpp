/*
 * Keeps the room, absorption, reverberation time, microphone and feedback-matrix settings in
 * file-scope state written by score functions, and copies them into a RoomSetup for each note in
 * get_setup_params. A note can be set up only after space has succeeded. Until a matrix is loaded,
 * the built-in pattern, scaled by the current default gain, is rewritten on every request. A
 * loaded matrix is read in full and checked against kMaxSends per row before the stored one is
 * replaced.
 */
#include "setup.h"

#include <cmath>
#include <cstdio>

#include "message.h"

namespace {

float g_front = 0.0f, g_right = 0.0f, g_back = 0.0f, g_left = 0.0f, g_ceiling = 0.0f;
float g_absFactor = 0.0f;
float g_rvbTime = 0.0f;
bool g_spaceCalled = false;
double g_mikeAngle = M_PI / 4.0;
double g_mikePattern = 0.0;
bool g_useMikes = false;
double g_matrix[kMatrixSize][kMatrixSize] = {};
double g_matrixGain = 0.72;
bool g_matrixLoaded = false;

// Each row of the built-in matrix: the sending unit with gain +1, then -1.
const int kDefaultMatrix[kMatrixSize][2] = {{7, 3}, {8, 5}, {10, 1}, {4, 7}, {0, 10}, {2, 11},
                                            {9, 4}, {3, 8}, {11, 0}, {5, 7}, {6, 2},  {1, 9}};

// The reverberator routes at most kMaxSends units into each unit; -1 when
// every row fits, else the first row that does not.
int crowdedRow(const double m[kMatrixSize][kMatrixSize]) {
    for (int r = 0; r < kMatrixSize; ++r) {
        int used = 0;
        for (int c = 0; c < kMatrixSize; ++c)
            if (m[r][c] != 0.0) ++used;
        if (used > kMaxSends) return r;
    }
    return -1;
}

void loadMatrix(const double m[kMatrixSize][kMatrixSize]) {
    for (int r = 0; r < kMatrixSize; ++r)
        for (int c = 0; c < kMatrixSize; ++c) g_matrix[r][c] = m[r][c];
    g_matrixLoaded = true;
}

}  // namespace

int get_setup_params(RoomSetup &out) {
    // Returns -1 until space has been accepted, so no note can use an undefined room.
    if (!g_spaceCalled) return -1;
    // Zeroing everything first leaves exactly two entries per row. Rebuilding on each call lets a
    // later default gain take effect.
    if (!g_matrixLoaded) {
        for (auto &row : g_matrix)
            for (double &v : row) v = 0.0;
        for (int r = 0; r < kMatrixSize; ++r) {
            g_matrix[r][kDefaultMatrix[r][0]] = g_matrixGain;
            g_matrix[r][kDefaultMatrix[r][1]] = -g_matrixGain;
        }
    }
    out.room.front = g_front;
    out.room.right = g_right;
    out.room.back = g_back;
    out.room.left = g_left;
    out.room.ceiling = g_ceiling;
    out.absorption = g_absFactor;
    out.rvbTime = g_rvbTime;
    out.mikeAngle = g_mikeAngle;
    out.mikePattern = g_mikePattern;
    out.useMikes = g_useMikes;
    for (int r = 0; r < kMatrixSize; ++r)
        for (int c = 0; c < kMatrixSize; ++c) out.matrix[r][c] = g_matrix[r][c];
    return 0;
}

double m_space(float *p, int n, double * /*pp*/) {
    if (n < 7) return die(nullptr, "Not enough args for `space'");
    // A room without extent would make the mean free path 0 / 0 and every
    // source lie outside it.
    if (!(p[0] > p[2]) || !(p[1] > p[3]) || !(p[4] > 0.0f))
        return die(nullptr, "The room must have front > back, right > left and ceiling > 0.");
    // The negated test also rejects NaN walls.
    for (int i = 0; i < 5; ++i)
        if (!(std::fabs(p[i]) <= kMaxRoomFeet))
            return die(nullptr, "The walls and the ceiling must lie within %g feet of the listener.",
                       kMaxRoomFeet);
    g_front = p[0];
    g_right = p[1];
    g_back = p[2];
    g_left = p[3];
    g_ceiling = p[4];
    g_absFactor = p[5];
    // A reverberation time of zero is stored as 1 ms.
    g_rvbTime = p[6] == 0.0f ? 0.001f : p[6];
    g_spaceCalled = true;
    return 0.0;
}

double m_mikes(float *p, int n, double * /*pp*/) {
    const double angle = n > 0 ? p[0] : 0.0;
    double pattern = n > 1 ? p[1] : 0.0;
    // The pattern is capped at 1 but has no lower limit; the angle is converted from degrees to
    // radians.
    if (pattern > 1.0) pattern = 1.0;
    g_mikeAngle = M_PI * angle / 180.0;
    g_mikePattern = pattern;
    g_useMikes = true;
    sonovar_advise("mikes", "Microphone angles: %.1f degrees, Pattern factor: %.1f", angle, pattern);
    return 0.0;
}

double m_mikes_off(float * /*p*/, int /*n*/, double * /*pp*/) {
    g_useMikes = false;
    sonovar_advise("mikes", "Microphone usage turned off.\n");
    return 0.0;
}

double m_matrix(float *p, int n, double * /*pp*/) {
    const double gain = n > 0 ? p[0] : 0.0;
    // A gain of zero returns to the built-in matrix on the next note.
    if (n > 0 && gain == 0.0) {
        g_matrixLoaded = false;
        return 0.0;
    }
    // Expects 145 values: the gain, then 144 entries row by row at p[1 + 12r + c], each one
    // multiplied by the gain.
    if (n == 1 + kMatrixSize * kMatrixSize) {
        double m[kMatrixSize][kMatrixSize];
        for (int r = 0; r < kMatrixSize; ++r)
            for (int c = 0; c < kMatrixSize; ++c) m[r][c] = p[1 + kMatrixSize * r + c] * gain;
        const int row = crowdedRow(m);
        if (row >= 0) {
            sonovar_warn("matrix", "Row %d has more than %d non-zero entries.  Ignoring matrix.", row,
                         kMaxSends);
            return 0.0;
        }
        loadMatrix(m);
        sonovar_advise("matrix", "Loaded 12x12 values.\n");
        return 0.0;
    }
    // Only the default gain changes here, and g_matrixLoaded is left as it is, so a matrix already
    // loaded stays in use.
    if (n == 1) {
        g_matrixGain = gain;
        sonovar_advise("matrix", "Default matrix.  Gain set to %g", gain);
        return 0.0;
    }
    sonovar_warn("matrix", "Incorrect number of args.  Ignoring matrix.");
    return 0.0;
}

double m_oldmatrix(float *p, int n, double * /*pp*/) {
    const double gain = n > 0 ? p[0] : 0.0;
    // With no arguments the gain is 0 as well, which also returns to the built-in matrix.
    if (gain == 0.0) {
        g_matrixLoaded = false;
        return 0.0;
    }
    // Read whole before anything changes: a short or malformed input keeps
    // the matrix in use.
    double m[kMatrixSize][kMatrixSize];
    int got = 0;
    for (; got < kMatrixSize * kMatrixSize; ++got) {
        float v = 0.0f;
        // The spaces in the format skip whitespace on both sides; reading stops at the first token
        // that is not a number, or at end of input.
        if (std::scanf(" %f ", &v) != 1) break;
        m[got / kMatrixSize][got % kMatrixSize] = v * gain;
    }
    if (got < kMatrixSize * kMatrixSize) {
        rterror("oldmatrix", "Read %d of 144 matrix values from standard input.  Matrix unchanged.", got);
        return -1.0;
    }
    const int row = crowdedRow(m);
    if (row >= 0) {
        rterror("oldmatrix", "Row %d has more than %d non-zero entries.  Matrix unchanged.", row, kMaxSends);
        return -1.0;
    }
    loadMatrix(m);
    sonovar_advise("matrix", "Matrix loaded.\n");
    return 0.0;
}
