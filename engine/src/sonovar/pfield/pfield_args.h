// Helpers shared by the score functions that build parameter fields: reading
// field operands out of call arguments and handing the result back as a
// handle.
#pragma once

#include "Arg.h"
#include "PField.h"
#include "RefCounted.h"
#include "message.h"

namespace pfield_args {

// The field a field handle holds, or null for any other argument.
inline PField *handleField(const Arg &a) {
    if (!a.isType(Arg::HandleKind)) return nullptr;
    const Handle h = a;
    if (!h || h->type != PFieldType) return nullptr;
    return static_cast<PField *>(h->ptr);
}

// A field operand: a number becomes a new constant field, a field handle
// gives its field; anything else is null. The caller holds the result in a
// FieldRef so that constants made before a later argument error are freed.
inline PField *operand(const Arg &a) {
    if (a.isType(Arg::Number)) return new ConstPField(static_cast<double>(a));
    return handleField(a);
}

// Holds one reference for the scope: composite fields take their own, so a
// field that no composite kept is freed when the maker gives up.
class FieldRef {
public:
    explicit FieldRef(PField *f = nullptr) : _f(RefCounted::ref(f)) {}
    ~FieldRef() { PField::release(_f); }
    FieldRef(const FieldRef &) = delete;
    FieldRef &operator=(const FieldRef &) = delete;
    FieldRef &operator=(PField *f) {
        RefCounted::ref(f);
        PField::release(_f);
        _f = f;
        return *this;
    }
    PField *get() const { return _f; }
    PField *operator->() const { return _f; }
    explicit operator bool() const { return _f != nullptr; }

private:
    PField *_f;
};

// Refuses a field `depth` fields deep that reads `size` fields at each
// reading when that is beyond the limits (see PField.h), with a message
// under `maker`; true when such a field may be made.
inline bool withinLimits(const char *maker, int depth, int size) {
    if (depth > kMaxFieldDepth) {
        die(maker, "The field would be %d fields deep; the limit is %d.", depth, kMaxFieldDepth);
        return false;
    }
    if (size > kMaxFieldSize) {
        die(maker, "The field would read more than %d fields at each reading.", kMaxFieldSize);
        return false;
    }
    return true;
}

// A handle on a newly made field from `maker`; the field is freed if it is
// beyond the limits or no handle can be made.
inline Handle result(const char *maker, PField *f) {
    if (!f) return nullptr;
    FieldRef hold(f);
    if (!withinLimits(maker, f->depth(), f->size())) return nullptr;
    return createPFieldHandle(f);
}

// Refuses a field maker's call with one usage line; null for the caller to
// return.
inline Handle usage(const char *line) {
    die(nullptr, "Usage: %s", line);
    return nullptr;
}

// Position of element i of n for fields read as data: 0 when n is 1.
inline double indexPosition(int i, int n) { return n > 1 ? static_cast<double>(i) / (n - 1) : 0.0; }

}  // namespace pfield_args
