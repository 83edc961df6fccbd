// BASE: a mono source in a rectangular room heard by two receivers
// (microphones or the ears of a head) over 13 paths each (the direct sound
// and 12 image sources), with a reverberator of 12 modulated delay units fed
// by the reflections. MOVE and PLACE say where the source is.
#pragma once

#include <vector>

#include "BufferTally.h"
#include "StdInstrument.h"
#include "common.h"
#include "klavfuns.h"
#include "setup.h"

class BASE : public StdInstrument {
public:
    int init(double p[], int n) override;
    int configure() override;
    int run() override;

protected:
    static constexpr int kMaxChunk = 256;

    BASE() = default;
    ~BASE() override = default;

    // The subclass's p-fields; 0, or -1 after its message.
    virtual int localInit(double p[], int n) = 0;
    // Fixes the longest tap and the ring-down (seconds) after the room is
    // set; 0, or -1 after a message refusing the note.
    virtual int finishInit(double rvbTime, double *ringDown) = 0;
    // The longest tap in samples for the step at `cursor`, or -1 when the
    // position is invalid (already reported).
    virtual int updatePosition(long long cursor) = 0;
    // Fills path `path` of receiver `r` with n samples read from the tap line.
    virtual void get_tap(long long cursor, int r, int path, int n) = 0;

    struct PathState {
        double length = 0.0;  // feet
        double angle = 0.0;   // radians from the receiver's front
        int delay = 0;        // samples
        double mikeGain = 1.0;
        PathFilter airFilter, wallFilter;
        double coefs[kFirTaps] = {};
        double history[kFirTaps + 1] = {};
        double buf[kMaxChunk] = {};
    };

    // Computes the 13 paths of both receivers for the source at (a, b);
    // 0, or 1 after the geometry message.
    int roomtrig(double a, double b, double separation, bool cartesian);
    int tap_set();
    void airfil_set(bool clear);
    void mike_set();
    void earfil_set(bool clear);

    double _separation = 0.0;
    bool _earMode = false;
    float _rvbAmp = 0.0f;
    int _inchanOrMean = -1;  // -1: the mean of all input channels
    RoomSetup _setup;
    PathState _paths[2][kPaths];
    TalliedVector<double> _tapLine;
    int _tapSize = 0;
    int _longestTap = 0;
    int _chunk = kMaxChunk;

private:
    struct Unit {
        int length = 0;
        TalliedVector<double> buf;
        int write = 0;
        RandiRecord rand;
        double loopGain = 0.0;
        double coef = 0.0;
        double state = 0.0;
        double out = 0.0;
        double feedback = 0.0;
    };
    struct Send {
        int unit = 0;
        double gain = 0.0;
    };
    struct AllPass {
        int delay = 0;
        int index = 0;
        double history[500] = {};
    };

    void set_gains(double rvbTime);
    void set_walls(double absorption);
    void set_random();
    void rvb_reset();
    void getInput(int frames);
    void RVB(double in0, double in1, double out[2]);

    FRAMETYPE _inputFrames = 0;
    float _ampMultiplier = 0.0f;
    double _absorb[512] = {};
    Unit _units[2 * kUnits];
    Send _sends[2 * kUnits][kMaxSends];
    int _sendCount[2 * kUnits] = {};
    AllPass _allPass[2];
    int _rvbSize = 0;
    TalliedVector<double> _mono;
    bool _failed = false;  // an invalid position silenced the rest of the note
};
