// Handles: the score language's counted references to fields and notes.
#include <cstdio>
#include <cstdlib>

#include "Arg.h"
#include "Instrument.h"
#include "Option.h"
#include "PField.h"
#include "message.h"

// The handle takes one reference on the field. Its own count starts at 0, so the first refHandle
// makes it 1. Returns null for a null field or a failed allocation, and then no reference is
// taken.
Handle createPFieldHandle(PField *field) {
    if (!field) return nullptr;
    Handle h = static_cast<Handle>(std::malloc(sizeof(_handle)));
    if (!h) return nullptr;
    h->type = PFieldType;
    h->ptr = RefCounted::ref(field);
    h->refcount = 0;
    return h;
}

Handle createInstHandle(Instrument *inst) {
    if (!inst) return nullptr;
    Handle h = static_cast<Handle>(std::malloc(sizeof(_handle)));
    if (!h) return nullptr;
    h->type = InstrumentPtrType;
    // The handle keeps the note alive, so that the score may still name it
    // (killit) after it has finished playing.
    h->ptr = RefCounted::ref(inst);
    h->refcount = 0;
    return h;
}

void refHandle(Handle h) {
    if (h) ++h->refcount;
}

// Only the call that brings the count from 1 down to 0 drops the target's reference and frees the
// handle. A handle that was never counted goes to -1 and is kept. An unknown type gets a warning
// and is not freed.
void unrefHandle(Handle h) {
    if (!h) return;
    const int before = h->refcount--;
    if (before != 1) return;
    switch (h->type) {
    case PFieldType:
        static_cast<PField *>(h->ptr)->unref();
        break;
    case InstrumentPtrType:
        static_cast<Instrument *>(h->ptr)->unref();
        break;
    default:
        sonovar_warn("unrefHandle", "unrefHandle: unknown handle type!");
        return;
    }
    std::free(h);
}

// Strings go straight to out, so they are not cut at 256 characters. A field shows its values at 0
// and 1.0, and an array its first and last elements. None appends nothing, as buf starts empty.
void Arg::printInline(MMPrint::MessageText &out) const {
    char buf[256];
    buf[0] = '\0';
    switch (_type) {
    case Number:
        std::snprintf(buf, sizeof buf, "%g ", _val.number);
        break;
    case String:
        out.add('"');
        out.add(_val.string ? _val.string : "");
        std::snprintf(buf, sizeof buf, "\" ");
        break;
    case HandleKind: {
        Handle h = _val.handle;
        if (!h)
            std::snprintf(buf, sizeof buf, "NULL ");
        else if (h->type == PFieldType) {
            const PField *f = static_cast<const PField *>(h->ptr);
            std::snprintf(buf, sizeof buf, "PF:[%g,...,%g] ", f->doubleValue(0), f->doubleValue(1.0));
        } else if (h->type == InstrumentPtrType)
            std::snprintf(buf, sizeof buf, "Inst:%p ", h->ptr);
        else if (h->type == AudioStreamType)
            std::snprintf(buf, sizeof buf, "AudioStr:%p", h->ptr);
        else
            std::snprintf(buf, sizeof buf, "Unknown ");
        break;
    }
    case Array: {
        const ArgArray *a = _val.array;
        if (!a || a->len <= 0 || !a->data)
            std::snprintf(buf, sizeof buf, "[] ");
        else
            std::snprintf(buf, sizeof buf, "[%g,...,%g] ", a->data[0], a->data[a->len - 1]);
        break;
    }
    case None:
        break;
    }
    out.add(buf);
}

void traceCall(const char *header, const char *name, const Arg args[], int nargs) {
    // Nothing is built below print level 5.
    if (Option::print() < 5) return;
    MMPrint::append(5, header);
    char head[256];
    std::snprintf(head, sizeof head, "%s:  ", name);
    MMPrint::MessageText line(5);
    line.add(head);
    // No arguments are added once the line reports that it is full.
    for (int i = 0; i < nargs && !line.full(); ++i) args[i].printInline(line);
    line.add('\n');
    line.write(5, true);
}
