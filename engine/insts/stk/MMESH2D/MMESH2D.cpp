#include "MMESH2D.h"

#include <cmath>

#include "Mesh2D.h"
#include "Ofilter.h"
#include "Ooscil.h"

namespace {
const PFieldDecl kFields[] = {
    {PRead::kAtStart, 0},    // p0
    {PRead::kAtStart, 0},    // p1
    {PRead::kChanges, 0},    // p2
    {PRead::kAtStart, 0},    // p3
    {PRead::kAtStart, 0},    // p4
    {PRead::kAtStart, 0},    // p5
    {PRead::kAtStart, 0},    // p6
    {PRead::kAtStart, 0},    // p7
    {PRead::kAtStart, 0},    // p8
    {PRead::kChanges, 0.5},  // p9
};
}  // namespace

MMESH2D::MMESH2D() { declare(kFields); }
MMESH2D::~MMESH2D() = default;

namespace {
// A node count: truncated to an integer, then taken to 16 bits. Values no
// 16-bit integer holds (and NaN) are first limited, so the mesh sees the
// nearest limit and says so.
short nodes(double p) {
    if (std::isnan(p)) return 0;
    if (p > 32767.0) return 32767;
    if (p < -32768.0) return -32768;
    return static_cast<short>(static_cast<int>(p));
}
}  // namespace

int MMESH2D::init(double p[], int n) {
    if (initFrame(p, n) == -1) return -1;
    return guarded([&]() -> int {
        _model.reset(new Mesh2D(nodes(p[3]), nodes(p[4])));
        _model->setInputPosition(p[5], p[6]);
        _model->setDecay(0.1 * p[7] + 0.9);
        _model->noteOn(0.0, p[8]);
        _dcblock.reset(new Odcblock());
        _pan = static_cast<float>(field(p, 9));
        return static_cast<int>(nSamps());
    });
}

int MMESH2D::run() {
    Mesh2D &mesh = *_model;
    Odcblock &dc = *_dcblock;
    return renderChunk(
        [this] {
            double p[10];
            updateDeclared(p, 10);
            double amp = p[2];
            if (_envReader) amp *= _envReader->next(static_cast<int>(_currentFrame));
            _amp = static_cast<float>(amp);
            _pan = static_cast<float>(field(p, 9));
        },
        [&mesh, &dc](double *__restrict y, int count) {
            for (int i = 0; i < count; ++i) y[i] = dc.next(static_cast<float>(mesh.tick()));
        });
}

Instrument *makeMMESH2D() {
    MMESH2D *inst = new MMESH2D();
    inst->set_bus_config("MMESH2D");
    return inst;
}
