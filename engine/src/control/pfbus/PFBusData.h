// Shared storage of the 1,024 parameter-field buses: a scheduling note draws
// a curve on a bus while other notes read it.
//
// The score thread connects buses and hands curves over; the render thread
// (and the score thread, when a new note reads its fields at set-up)
// advances them. Everything both sides touch is atomic; the curve and its
// position belong to whichever evaluation holds the bus's guard, and a new
// curve is handed over through a pending slot that the evaluator picks up,
// so a curve is never released while it is being read. Nor is it released
// by the evaluator: the render thread must not free, so the curves it is
// done with are released by the next drawCurve.
#pragma once

#include <atomic>

#include "PField.h"

constexpr int kNumPFBuses = 1024;

class PFBusData {
public:
    // The bus the next note created is linked to (-1 for none); the note
    // constructor takes it and resets it.
    static std::atomic<int> connect_val;
    // 1 while a curve is drawn (or has been drawn without dqflag).
    static std::atomic<int> drawflag[kNumPFBuses];
    // The current value of each bus.
    static std::atomic<double> val[kNumPFBuses];
    // 1: the notes linked to the bus stop when its curve ends.
    static std::atomic<int> dqflag[kNumPFBuses];
    // 1 once a bus field has been made for the bus.
    static std::atomic<int> pfbus_is_connected[kNumPFBuses];
    // 1: the curve ended with dqflag; linked notes end at their next update.
    static std::atomic<int> dq_now[kNumPFBuses];

    static bool validBus(int bus) { return bus >= 0 && bus < kNumPFBuses; }

    // A new bus field on `bus`: the bus holds `value` and counts as
    // connected.
    static void connect(int bus, double value);
    // Starts drawing `curve` (read by position 0..1) on `bus`, advancing by
    // `incr` per evaluation; the bus takes a reference on the curve.
    static void drawCurve(int bus, PField *curve, double incr, bool dq);
    // One evaluation of a bus field: advances the curve, returns the value.
    static double evaluate(int bus);
};

class Arg;
// Score functions, number shape: bus_exists(pfbus #) and bus_link(pfbus #).
double bus_exists(const Arg args[], int nargs);
double bus_link(const Arg args[], int nargs);
