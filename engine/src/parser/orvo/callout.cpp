// Calls out to the engine: a call that no built-in takes becomes an array of
// engine arguments handed to the dispatcher, and its result comes back as a
// typed value.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Sonovar.h"
#include "message.h"
#include "orvo.h"

ArgArray *float_list_to_array(const OrvoList *list) {
    const int len = list ? list->len : 0;
    for (int i = 0; i < len; ++i)
        if (list->data[i].type != OrvoFloatType) return nullptr;
    auto *array = new ArgArray;
    array->len = len;
    array->data = new double[len > 0 ? len : 1];
    for (int i = 0; i < len; ++i) array->data[i] = list->data[i].value.number;
    return array;
}

void ref_handle(Handle h) {
    // A failed maketable gives a null handle; holding it must not crash.
    if (!h) return;
    assert(h->refcount >= 0);
    refHandle(h);
}

void unref_handle(Handle h) {
    if (h) unrefHandle(h);
}

namespace {

// Whether `s` points into the text of one of the call's string items (the
// item itself, or a place in it): such a text may go as soon as the call
// returns.
bool points_into_items(const char *s, const OrvoListElem *items, int count) {
    const auto at = reinterpret_cast<std::uintptr_t>(s);
    for (int i = 0; i < count; ++i) {
        if (items[i].type != OrvoStringType || !items[i].value.string) continue;
        const auto first = reinterpret_cast<std::uintptr_t>(items[i].value.string);
        if (at >= first && at <= first + std::strlen(items[i].value.string)) return true;
    }
    return false;
}

}  // namespace

int call_external_function(const char *name, const OrvoListElem *items, int count, OrvoListElem *result) {
    std::vector<Arg> args(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const OrvoListElem &e = items[i];
        switch (e.type) {
        case OrvoFloatType:
            args[i] = e.value.number;
            break;
        case OrvoStringType:
            // The text lasts for the call (the item collection holds it):
            // what the engine keeps past the call it holds in the table of
            // string ids (a note's string p-field, a legacy function's string
            // id) or copies, so a string given to a call goes with its last
            // holder in the score, as any other.
            args[i] = e.value.string;
            break;
        case OrvoHandleType:
            args[i] = e.value.handle;
            break;
        case OrvoListType: {
            ArgArray *array = float_list_to_array(e.value.list);
            if (!array) {
                orvo_die("can't pass a mixed-type list to an Sonovar function");
                return -1;
            }
            args[i] = array;
            break;
        }
        default:
            orvo_die("call_external_function: %s(): invalid argument type", name);
            break;
        }
    }
    Arg retval;
    try {
        Sonovar::dispatch(name, args.data(), count, &retval);
    } catch (...) {
        // The call fails like any other; the text goes on.
        report_failed_call(name, "the call");
        return -1;
    }
    switch (retval.type()) {
    case Arg::HandleKind: {
        Handle h = retval;
        result->type = OrvoHandleType;
        result->value.handle = h;
        ref_handle(h);
        break;
    }
    case Arg::String: {
        const char *s = retval;
        if (s && points_into_items(s, items, count)) {
            // A result inside an argument would go with the argument: the
            // value is a copy, of which this result holds one count, as a
            // handle's result holds a reference.
            s = orvo_copy_string(s);
            orvo_ref_string(s);
        }
        result->type = s ? OrvoStringType : OrvoVoidType;
        result->value.string = s;
        break;
    }
    case Arg::Number:
        result->type = OrvoFloatType;
        result->value.number = static_cast<double>(retval);
        break;
    default:
        // An array or no result at all: the call yields void.
        break;
    }
    return 0;
}
