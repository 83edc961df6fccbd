#include "PFBusData.h"

int PFBusData::connect_val = -1;
int PFBusData::drawflag[kNumPFBuses];
const PField *PFBusData::thepfield[kNumPFBuses];
double PFBusData::val[kNumPFBuses];
double PFBusData::percent[kNumPFBuses];
double PFBusData::theincr[kNumPFBuses];
int PFBusData::dqflag[kNumPFBuses];
int PFBusData::pfbus_is_connected[kNumPFBuses];
int PFBusData::dq_now[kNumPFBuses];
