#include "MMESH2D.h"

#include <cmath>

#include "Mesh2D.h"
#include "Ofilter.h"
#include "Ooscil.h"

MMESH2D::MMESH2D() = default;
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
        _pan = n >= 10 ? static_cast<float>(p[9]) : 0.5f;
        return static_cast<int>(nSamps());
    });
}

int MMESH2D::run() {
    Mesh2D &mesh = *_model;
    Odcblock &dc = *_dcblock;
    return renderChunk(
        [this] {
            double p[10];
            Instrument::update(p, 10, (1 << 2) | (1 << 9));
            double amp = p[2];
            if (_envReader) amp *= _envReader->next(static_cast<int>(_currentFrame));
            _amp = static_cast<float>(amp);
            if (_nargs >= 10) _pan = static_cast<float>(p[9]);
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
