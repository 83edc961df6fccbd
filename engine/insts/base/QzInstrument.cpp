#include "QzInstrument.h"

#include <cstring>

#include "ftable.h"
#include "message.h"
#include "numeric.h"
#include "stringids.h"

int QzInstrument::toInt(double v) { return saturate_int(v); }

int QzInstrument::initControl(Control &c, int field, int slot, float inputDur, const char *message) {
    if (_nargs > field) {
        c.field = field;
        return 0;
    }
    c.field = -1;
    return openSlotCurve(c.curve, slot, inputDur, message);
}

bool QzInstrument::peekSlot(Control &c, int slot, float inputDur) {
    c.field = -1;
    return c.curve.openSlot(slot, SR, inputDur);
}

const double *QzInstrument::fieldOrSlotTable(int field, int slot, int *length) const {
    if (has(field)) {
        if (const double *table = getPFieldTable(field, length)) return table;
    }
    // fsize only for a slot that holds a table: it complains of an empty one.
    const double *table = floc(slot);
    *length = table ? fsize(slot) : 0;
    return table;
}

int QzInstrument::initControlIf(bool required, Control &c, int field, int slot, float inputDur,
                                const char *message) {
    if (!required && !has(field)) {
        peekSlot(c, slot, inputDur);
        return 0;
    }
    return initControl(c, field, slot, inputDur, message);
}

// Codes are whole numbers; anything else, NaN included, is no code.
static int codeIndex(double v, int firstCode, int count) {
    const double t = std::trunc(v);
    if (!(t >= firstCode && t < static_cast<double>(firstCode) + count)) return -1;
    return static_cast<int>(t) - firstCode;
}

int QzInstrument::initType(double v, const TypeList &types) {
    const int index = codeIndex(v, types.firstCode, types.count);
    if (index >= 0) return index;
    const char *text = string_from_id(v);
    if (!text) return -1;
    // Five characters, so that a longer name still selects its type; a
    // shorter one ends in its NUL within them and never matches.
    for (int i = 0; i < types.count; ++i) {
        if (std::strncmp(text, types.names[i], 5) == 0) {
            _typeByName = true;
            return i;
        }
    }
    return -1;
}

int QzInstrument::updateType(double v, const TypeList &types) const {
    const int index = codeIndex(v, types.firstCode, types.count);
    return index >= 0 ? index : 0;
}

int QzInstrument::attachInput(float inskip) {
    if (rtsetinput(inskip, this) == -1) return -1;
    _inChannels = inputChannels();
    return 0;
}
