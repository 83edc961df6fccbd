// The process-wide linear-prediction state: the table of open data sets with
// its current slot, and the settings the score functions change. Notes copy
// what they use when they are set up (parsing thread); nothing here is read
// while they play.
#pragma once

// The score functions (dataset, lpcstuff, set_thresh, ...).
#include "instfuncs.h"

class DataSet;

// The settings a note copies (GetLPCStuff).
struct LPCStuff {
    double highthresh = 1.0;
    double lowthresh = 0.0;
    float thresh = 0.0f;
    float randamp = 0.0f;
    bool unvoiced = false;
    float risetime = 0.0f;
    float decaytime = 0.0f;
    float cutoff = 0.0f;
};

// The configuration a note copies (GetConfiguration).
struct LPCConfiguration {
    float maxdev = 0.0f;
    float perperiod = 1.0f;
    float hnfactor = 1.0f;
    bool autoCorrect = false;
};

// The current slot's data set (not referenced) into *out: 1, or -1 when the
// slot holds none.
int GetDataSet(DataSet **out);
void GetLPCStuff(LPCStuff *out);
void GetConfiguration(LPCConfiguration *out);
// 1 when every frame is to be unvoiced (set_thresh's lower threshold -1).
int GetUnvoicedFlag();
// The first linear-prediction note's preparation: slot 25 the pulse train's
// sine, slot 26 the envelope ramp. Runs once per process.
void LPCprofile();
