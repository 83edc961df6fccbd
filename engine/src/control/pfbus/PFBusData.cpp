#include "PFBusData.h"

#include "PField.h"

namespace {

struct Curve {
    PField *field;  // one reference, taken by drawCurve
    double incr;
    int dq;
    Curve *next = nullptr;  // on the retired list
};

// Reader-owned state: touched only by the evaluation holding the guard.
struct BusState {
    Curve *curve = nullptr;
    double percent = 0.0;
    double incr = 0.0;
};

std::atomic<Curve *> pending[kNumPFBuses];
std::atomic_flag guard[kNumPFBuses] = {};
BusState state[kNumPFBuses];
// Curves an evaluation is done with. Evaluations run on the render thread,
// which must not free, so a curve (and its field, whose last reference it
// may hold) waits here for the next drawCurve on the score side.
std::atomic<Curve *> retired{nullptr};

void releaseCurve(Curve *c) {
    if (!c) return;
    RefCounted::unref(c->field);
    delete c;
}

void retire(Curve *c) {
    if (!c) return;
    Curve *head = retired.load(std::memory_order_relaxed);
    do c->next = head;
    while (!retired.compare_exchange_weak(head, c, std::memory_order_release, std::memory_order_relaxed));
}

void releaseRetired() {
    Curve *c = retired.exchange(nullptr, std::memory_order_acquire);
    while (c) {
        Curve *next = c->next;
        releaseCurve(c);
        c = next;
    }
}

}  // namespace

std::atomic<int> PFBusData::connect_val{-1};
std::atomic<int> PFBusData::drawflag[kNumPFBuses];
std::atomic<double> PFBusData::val[kNumPFBuses];
std::atomic<int> PFBusData::dqflag[kNumPFBuses];
std::atomic<int> PFBusData::pfbus_is_connected[kNumPFBuses];
std::atomic<int> PFBusData::dq_now[kNumPFBuses];

void PFBusData::connect(int bus, double value) {
    if (!validBus(bus)) return;
    val[bus].store(value);
    pfbus_is_connected[bus].store(1);
    dq_now[bus].store(0);
}

void PFBusData::drawCurve(int bus, PField *curve, double incr, bool dq) {
    if (!validBus(bus) || !curve) return;
    // The curve is read by position from 0 to 1 and its last value held.
    dq_now[bus].store(0);
    Curve *c = new Curve{RefCounted::ref(curve), incr, dq ? 1 : 0};
    // A curve never picked up is replaced; nobody has read it.
    releaseCurve(pending[bus].exchange(c, std::memory_order_acq_rel));
    releaseRetired();
}

double PFBusData::evaluate(int bus) {
    if (!validBus(bus)) return 0.0;
    // Another thread advancing the same bus: this evaluation reads the value
    // as it stands rather than advancing the curve twice at once.
    if (guard[bus].test_and_set(std::memory_order_acquire)) return val[bus].load();
    BusState &s = state[bus];
    if (Curve *c = pending[bus].exchange(nullptr, std::memory_order_acq_rel)) {
        retire(s.curve);
        s.curve = c;
        s.incr = c->incr;
        s.percent = 0.0;
        dqflag[bus].store(c->dq);
        drawflag[bus].store(1);
    }
    if (drawflag[bus].load() == 1 && s.curve && s.percent < 1.0) {
        const PField *field = s.curve->field;
        val[bus].store(field->doubleValue(s.percent));
        s.percent += s.incr;
        if (!(s.percent < 1.0)) {
            val[bus].store(field->doubleValue(1.0));
            if (dqflag[bus].load() == 1) {
                dq_now[bus].store(1);
                drawflag[bus].store(0);
                pfbus_is_connected[bus].store(0);
            }
            // The curve is done with; the bus keeps only its last value.
            retire(s.curve);
            s.curve = nullptr;
        }
    }
    guard[bus].clear(std::memory_order_release);
    return val[bus].load();
}
