// The frame of the instruments that run one input channel through a line or
// a comb: the block's input read (for a note with a ring-down, silence past
// the input portion), then every span between control updates handed to the
// render as the note's channel alone, contiguous.
#pragma once

#include "StdInstrument.h"

class InputSpans : public StdInstrument {
protected:
    // render(x, count): count frames of the note's input channel in x.
    // inputFrames as for readInput.
    template <class Update, class Render>
    int renderInput(FRAMETYPE inputFrames, Update &&update, Render &&render) {
        readInput(inputFrames);
        return renderSpans(update, [&](int offset, int count) {
            float x[kSpanFrames];
            for (int i = 0; i < count; ++i) x[i] = inputSample(offset + i);
            render(x, count);
        });
    }
};
