// Shared storage of the 1,024 parameter-field buses: a scheduling note draws
// a curve on a bus while other notes read it.
#pragma once

class PField;

constexpr int kNumPFBuses = 1024;

class PFBusData {
public:
    // The bus the next note created is linked to (-1 for none); the note
    // constructor takes it and resets it.
    static int connect_val;
    static int drawflag[kNumPFBuses];
    static const PField *thepfield[kNumPFBuses];
    static double val[kNumPFBuses];
    static double percent[kNumPFBuses];
    static double theincr[kNumPFBuses];
    static int dqflag[kNumPFBuses];
    static int pfbus_is_connected[kNumPFBuses];
    static int dq_now[kNumPFBuses];
};
