// Calls out to the engine: a call that no built-in takes becomes an array of
// engine arguments handed to the dispatcher, and its result comes back as a
// typed value.
#include <cassert>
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

int call_external_function(const char *name, const OrvoListElem *items, int count, OrvoListElem *result) {
    std::vector<Arg> args(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const OrvoListElem &e = items[i];
        switch (e.type) {
        case OrvoFloatType:
            args[i] = e.value.number;
            break;
        case OrvoStringType:
            // The engine may keep the pointer (a name, a file name).
            orvo_keep_string(e.value.string);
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
