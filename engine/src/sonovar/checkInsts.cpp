// Note creation: an instrument called by name becomes a note with parameter
// fields, is set up, configured and scheduled at its start frame.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "BufferTally.h"
#include "Instrument.h"
#include "Option.h"
#include "PField.h"
#include "Sonovar.h"
#include "heap.h"
#include "message.h"
#include "release.h"

// ---- creation ----------------------------------------------------------------

namespace {

// A note made by its factory, holding the creation (scheduler) reference;
// null with mixerr set when the factory fails.
Instrument *makeNote(rt_item *item) {
    BufferTally tally;
    Instrument *inst = item->rt_ptr();
    if (!inst) {
        mixerr = MX_FAIL;
        return nullptr;
    }
    inst->madeInConstructor(tally.bytes());
    return RefCounted::ref(inst);
}

Instrument *refuse(Instrument *inst) {
    RefCounted::unref(inst);
    mixerr = MX_FAIL;
    return nullptr;
}

// Whether the scheduler has room for one more waiting note. Every note
// waiting holds its memory until it starts, so a loop that makes notes far
// in the future must stop somewhere; it is told once per parse, not once
// per note. Notes are inserted only by calls made under the parse lock and
// the render thread only takes them out, so the count cannot pass the limit
// between this check and the insertion.
std::atomic<bool> g_waitingRefusalSaid{false};

bool roomToWait(const char *name) {
    Sonovar::ensure_scheduler();
    const int limit = Option::maxWaitingNotes();
    const int waiting = Sonovar::rtHeap->size();
    if (waiting < limit) return true;
    if (!g_waitingRefusalSaid.exchange(true))
        die(name,
            "%d notes are already waiting to start, the limit set by max_waiting_notes; notes beyond "
            "it are refused (this is reported once per text).",
            waiting);
    mixerr = MX_FAIL;
    return false;
}

// Whether the host has set the audio parameters. Until a call of
// maxmsp_rtsetparams succeeds the rate is 0 and no buffer is sized, and the
// instruments size their delay lines, gains and bins from the rate, so every
// note is refused before its factory runs. A host that ignored a refused
// call may go on to send whole scores; it is told once per parse.
std::atomic<bool> g_noParametersSaid{false};

bool audioParametersSet(const char *name) {
    if (Sonovar::rtsetparams_called) return true;
    if (!g_noParametersSaid.exchange(true))
        die(name,
            "No audio parameters are set (maxmsp_rtsetparams has not succeeded): every note is refused "
            "until they are (this is reported once per text).");
    mixerr = MX_FAIL;
    return false;
}

// Configures (in interactive mode) and schedules a set-up note and returns
// a handle to it; null when its configuration failed, and then the note is
// released.
Handle configureAndSchedule(Instrument *inst) {
    if (Sonovar::rtInteractive && inst->configure(Sonovar::RTBUFSAMPS) != 0) {
        refuse(inst);
        return nullptr;
    }
    Sonovar::ensure_scheduler();
    // The handle's reference comes first: once in the heap the note may play
    // out and be released by the render thread at any moment.
    Handle h = createInstHandle(inst);
    inst->schedule(Sonovar::rtHeap);
    return h;
}

// The clock of the text being run on this thread: the frames the render
// thread had finished when the text began, or -1 while no text runs here.
// Only the thread running the text writes and reads it; the render thread
// never touches it.
thread_local FRAMETYPE t_textClock = -1;

}  // namespace

void Sonovar::beginParse() {
    g_waitingRefusalSaid = false;
    g_noParametersSaid = false;
    t_textClock = elapsedShared.load();
}

void Sonovar::endParse() { t_textClock = -1; }

FRAMETYPE Sonovar::noteClock() { return t_textClock >= 0 ? t_textClock : elapsedShared.load(); }

double loadPFieldsAndSetup(const char *name, Instrument *inst, const Arg args[], int nargs,
                           const NameFields &names) {
    mixerr = MX_NOERR;
    if (nargs < 0) nargs = 0;
    PFieldSet *set = new PFieldSet(nargs);
    for (int i = 0; i < nargs; ++i) {
        const Arg &a = args[i];
        switch (a.type()) {
        case Arg::Number:
            set->load(new ConstPField((double) a), i);
            break;
        case Arg::String: {
            if (!names.has(i)) {
                die(name, "p%d must be a number, not a string.", i);
                mixerr = MX_FAIL;
                break;
            }
            // The note is refused when the table of string ids has no room
            // for a new text (the table has said so).
            auto *field = new StringPField((const char *) a, name);
            set->load(field, i);
            if (!field->held()) mixerr = MX_FAIL;
            break;
        }
        case Arg::HandleKind: {
            Handle h = a;
            if (!h) {
                sonovar_warn(name, "arg %d: NULL handle!\n", i);
                mixerr = MX_FAIL;
            } else if (!h->ptr) {
                sonovar_warn(name, "arg %d: NULL handle!\n", i);
                mixerr = MX_FAIL;
            } else if (h->type == InstrumentPtrType) {
                set->load(new InstPField(static_cast<Instrument *>(h->ptr)), i);
            } else if (h->type == PFieldType) {
                set->load(static_cast<PField *>(h->ptr), i);
            } else {
                sonovar_warn(name, "arg %d: Unsupported handle type!\n", i);
                mixerr = MX_FAIL;
            }
            break;
        }
        case Arg::Array:
            sonovar_warn(name,
                         "arg %d: Array (list) types cannot be passed to instruments.\n"
                         "\tUse maketable(\"literal\", ...) instead.\n",
                         i);
            mixerr = MX_FAIL;
            break;
        default:
            sonovar_warn(name, "arg %d: Illegal argument type!\n", i);
            mixerr = MX_FAIL;
            break;
        }
    }
    if (mixerr == MX_FAIL) {
        delete set;
        return -1;
    }
    return inst->setup(set);
}

double Sonovar::checkInsts(const char *name, const Arg args[], int nargs, Arg *retval) {
    mixerr = MX_FNAME;
    if (retval) *retval = 0.0;
    rt_item *item = name ? findInstrument(name) : nullptr;
    if (!item || !item->rt_ptr) return 0;
    traceCall("========<rt-queueing>=======\n", name, args, nargs);
    if (!audioParametersSet(name) || !roomToWait(name)) return -1;

    Instrument *inst = makeNote(item);
    if (!inst) return -1;
    const double r = loadPFieldsAndSetup(name, inst, args, nargs, item->names);
    if (r < 0) {
        refuse(inst);
        return -1;
    }
    // A note whose buffers cannot be made is refused rather than scheduled
    // half-configured.
    Handle h = configureAndSchedule(inst);
    if (!h) return -1;
    mixerr = MX_NOERR;
    if (retval)
        *retval = h;
    else
        unrefHandle((refHandle(h), h));
    return r;
}

// ---- score functions -------------------------------------------------------------

namespace {

// The note makeinstrument and iwrap make from ("NAME", p[0], p[1], ...):
// found by name, made and set up from the fields after the name. Null when
// the name has no instrument, a note `toWait` finds no room in the
// scheduler, or set-up refuses the note; the set-up result decides first, so
// a refused note is never configured.
Instrument *makeNamedNote(const char *name, const Arg args[], int nargs, bool toWait) {
    rt_item *item = Sonovar::findInstrument(name);
    if (!item || !item->rt_ptr) return nullptr;
    if (!audioParametersSet(name) || (toWait && !roomToWait(name))) return nullptr;
    Instrument *inst = makeNote(item);
    if (!inst) return nullptr;
    if (loadPFieldsAndSetup(name, inst, args + 1, nargs - 1, item->names) < 0) return refuse(inst), nullptr;
    return inst;
}

}  // namespace

Handle makeinstrument(const Arg args[], int nargs) {
    const char *name = nargs > 0 ? (const char *) args[0] : nullptr;
    if (nargs < 4 || !name)
        return die("makeinstrument", "Usage: makeinstrument(\"INSTRUMENTNAME\", p[0], p[1], ...)"), nullptr;
    Instrument *inst = makeNamedNote(name, args, nargs, false);
    if (!inst) return nullptr;
    inst->configureEndSamp(nullptr);
    inst->neverPlays();
    mixerr = MX_NOERR;
    // The note is neither configured nor scheduled and never sounds: no
    // scheduler will let go of it, so the handle's reference is its only
    // one and the note goes when nothing holds the handle any more.
    Handle h = createInstHandle(inst);
    RefCounted::unref(inst);
    return h;
}

Handle iwrap(const Arg args[], int nargs) {
    const char *name = nargs > 0 ? (const char *) args[0] : nullptr;
    if (!name) return die("iwrap", "Usage: iwrap(\"INSTRUMENTNAME\", p[0], p[1], ...)"), nullptr;
    Instrument *inst = makeNamedNote(name, args, nargs, true);
    if (!inst) return nullptr;
    Handle h = configureAndSchedule(inst);
    if (!h) return nullptr;
    mixerr = MX_NOERR;
    return h;
}

Handle killit(const Arg args[], int nargs) {
    Handle h = nargs == 1 ? (Handle) args[0] : nullptr;
    if (!h || h->type != InstrumentPtrType || !h->ptr)
        return die("killit", "Usage: killit(instrument_handle)"), nullptr;
    // Under the render lock the note is never cut in the middle of a block.
    std::lock_guard<std::mutex> g(Sonovar::render_lock);
    Instrument *note = static_cast<Instrument *>(h->ptr);
    note->kill();
    // A note waiting for its start leaves the scheduler now, not when its
    // start comes: it goes with its handle (or at the next parse), and its
    // buffers with it, so that a score cannot keep killed notes' memory by
    // setting their starts far ahead. The handle's reference keeps it alive
    // through this call.
    if (note->unschedule(Sonovar::rtHeap)) NoteRelease::finish(note);
    return nullptr;
}
