// The conventions of the signal-processing instruments (engine/insts/qz), on
// top of StdInstrument: every qz instrument derives from QzInstrument.
//
// What it adds, and how an instrument uses it:
//
//   Optional p-fields (BlockInstrument). init stores the note's p-field
//   count in _nargs; an absent field then reads as the instrument's default,
//   both in init and at every update: has(index) tells whether the note
//   gives it, and field(p, index) reads it or the declared default.
//
//   Recompute on change. Derived values (coefficients, dB factors, delay
//   lengths) are recomputed only when their control moves: keep a cache
//   starting at kLowestFloat or kLowestDouble and test changed(cache, value),
//   which stores the value and answers true on a change (NaN always counts as
//   one), so the first update always computes.
//
//   Controls from a p-field or a legacy slot. initControl(c, field, slot,
//   inputDur, message) in init: with the p-field present the control reads
//   it; otherwise slot `slot` must hold a table, read over the input
//   duration and holding its last point through a ring-down, or the note is
//   refused with `message` ("Either use the ... or make an old-style gen
//   function in slot %d.", one %d for the slot). At each update
//   controlValue(c, p) gives the p-field's or the curve's value at the cursor.
//   peekSlot(c, slot, inputDur) opens a slot only when it holds a table.
//   initControlIf(required, c, field, slot, inputDur, message) is
//   initControl for a control the note needs now; for one only a later
//   update may need (a bandwidth while the type is not a band) it takes the
//   field, else the slot when it holds a table, and never refuses.
//
//   Tables from a p-field or a legacy slot. fieldOrSlotTable(field, slot,
//   &length) in init gives the table of p-field `field` when the note has
//   one there, else that of slot `slot`, else nullptr (length 0); it says
//   nothing, so that the instrument refuses or falls back in its own words.
//
//   Type selectors. initType(v, types) in init: a number, truncated, that is
//   a valid code gives the type; else a name whose first five characters
//   match one of the list's (case-sensitive, in order) gives it and fixes it
//   for the note (_typeByName). Answers the type's index in the list, or -1
//   (the instrument then refuses with its type message). At updates of notes
//   whose type came as a number, updateType(v, types) reads it again: an
//   invalid code gives index 0, the first type.
//
//   Input. attachInput(inskip) then checkInputChannel(inchan) replace
//   StdInstrument::initInput where an instrument orders other steps between
//   the two (they refuse exactly as initInput does, a negative channel like
//   one past the last). With a ring-down, _inputFrames = framesOf(input
//   duration), the output span is the input duration plus the ring-down, and
//   readInput(_inputFrames) gives zeros past the input. An amplitude "read
//   over the input" is formAmp(update(index, _inputFrames)).
//
//   Placement, bypass, balance. emit(x, pan) places a frame (StdInstrument);
//   a bypass is a flag read at each update that skips the processing; a
//   balance is an objlib Balance set up by initBalance (objlib_filters.h:
//   window 10 frames) and ticked with the processed signal against the
//   unprocessed input.
//
// Thread contract: as StdInstrument's (init on the parsing thread, the rest
// on the render thread; nothing here allocates or writes a message after
// configure).
#pragma once

#include <cmath>

#include "StdInstrument.h"

class QzInstrument : public StdInstrument {
public:
    // The lowest finite values: caches start here so that the first update
    // always counts as a change.
    static constexpr float kLowestFloat = -3.4028235e38f;
    static constexpr double kLowestDouble = -1.7976931348623157e308;

    // A type selector's names, in order, matched on five characters.
    struct TypeList {
        const char *const *names;
        int count;
        int firstCode;  // the number that selects names[0]
    };

protected:
    // A score number as an int: truncated, NaN 0, the ends of the range
    // beyond it, so that no value is undefined.
    static int toInt(double v);

    // ---- Recompute on change ---------------------------------------------
    static bool changed(float &cache, float v) {
        if (v == cache) return false;
        cache = v;
        return true;
    }
    static bool changed(double &cache, double v) {
        if (v == cache) return false;
        cache = v;
        return true;
    }

    // ---- Controls from a p-field or a legacy slot ------------------------
    struct Control {
        int field = -1;  // the p-field read, or -1 for the curve
        SlotCurve curve;
    };
    // 0, or -1 after `message` when neither the field nor the slot exists.
    int initControl(Control &c, int field, int slot, float inputDur, const char *message);
    // The slot's curve when it holds a table, with no message otherwise;
    // true when it does.
    bool peekSlot(Control &c, int slot, float inputDur);
    int initControlIf(bool required, Control &c, int field, int slot, float inputDur, const char *message);
    bool present(const Control &c) const { return c.field >= 0 || c.curve.present(); }
    double controlValue(Control &c, const double p[]) {
        if (c.field >= 0) return p[c.field];
        return c.curve.present() ? c.curve.at(_currentFrame) : 0.0;
    }

    // ---- Tables from a p-field or a legacy slot ----------------------------
    const double *fieldOrSlotTable(int field, int slot, int *length) const;

    // ---- Type selectors ------------------------------------------------
    int initType(double v, const TypeList &types);
    int updateType(double v, const TypeList &types) const;
    bool _typeByName = false;

    // ---- Input -------------------------------------------------------
    // rtsetinput at inskip; 0, or -1 (its own message already given). Then
    // StdInstrument::checkInputChannel checks the note's input channel.
    int attachInput(float inskip);

    FRAMETYPE _inputFrames = -1;  // frames of input before the ring-down
};
