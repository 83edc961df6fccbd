// Values, operators and lists.
//
// Every value carries its data type; operators choose what to do from the
// types of their two operands. Lists and handles are shared by reference,
// never copied, so every holder owns exactly one reference.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "PField.h"
#include "numeric.h"
#include "orvo.h"
#include "value_range.h"

namespace {

double plus_binop(double a, double b) { return a + b; }
double minus_binop(double a, double b) { return a - b; }
double mult_binop(double a, double b) { return a * b; }
// A field cannot report from the audio thread: a zero divisor reads as a
// huge number instead of an infinity.
double divide_binop(double a, double b) { return b == 0.0 ? 1e18 : a / b; }
// Both operands are truncated to integers before the remainder is taken, and C++ gives the
// remainder the sign of the dividend, so 7.9 % -3.2 becomes 7 % -3 = 1 and -7 % 3 gives -1; a
// divisor that truncates to 0 yields 0 rather than dividing.
long long int_remainder(double a, double b) {
    const long long ib = orvo_trunc_int(b);
    return ib == 0 ? 0 : static_cast<long long>(orvo_trunc_int(a)) % ib;
}
// Evaluated per sample: a divisor that truncates to 0 gives 0, not a trap.
double mod_binop(double a, double b) { return static_cast<double>(int_remainder(a, b)); }
double pow_binop(double a, double b) { return std::pow(a, b); }

// The per-sample function a field operator applies; any op outside the six arithmetic ones
// (negation included) gives null, which the orvo_binop_* entry points turn into a null handle.
PFieldBinaryOperator::Operator binop_function(int op) {
    switch (op) {
    case OpPlus:
        return plus_binop;
    case OpMinus:
        return minus_binop;
    case OpMul:
        return mult_binop;
    case OpDiv:
        return divide_binop;
    case OpMod:
        return mod_binop;
    case OpPow:
        return pow_binop;
    default:
        return nullptr;
    }
}

// What each operator gives over operand ranges; a power's is not worked
// out (unknown).
PFieldBinaryOperator::RangeOperator binop_range(int op) {
    switch (op) {
    case OpPlus:
        return value_range::sum;
    case OpMinus:
        return value_range::difference;
    case OpMul:
        return value_range::product;
    case OpDiv:
        return value_range::quotient;
    case OpMod:
        return value_range::remainder;
    default:
        return nullptr;
    }
}

// A handle counts as a field only when it is non-null, tagged PFieldType and has a non-null
// pointer; each handle-arithmetic path checks this before casting ptr to PField.
bool is_field_handle(Handle h) { return h && h->type == PFieldType && h->ptr; }

// Used only to name the operator in limit messages; every op that is not one of the first five
// prints as "**".
const char *op_text(int op) {
    switch (op) {
    case OpPlus:
        return "+";
    case OpMinus:
        return "-";
    case OpMul:
        return "*";
    case OpDiv:
        return "/";
    case OpMod:
        return "%";
    default:
        return "**";
    }
}

// Null, with a message naming the operator, when the new field would be
// beyond the limits on fields (see PField.h).
Handle make_binop_handle(PField *a, PField *b, int op) {
    // The reference taken here keeps the new field alive across the depth and size checks; the
    // release at the end gives it back whatever the outcome, so on a limit failure nothing else is
    // left holding it and null is returned.
    PField *f = RefCounted::ref(new PFieldBinaryOperator(a, b, binop_function(op), binop_range(op)));
    Handle h = nullptr;
    if (f->depth() > kMaxFieldDepth)
        orvo_die("field arithmetic '%s': the field would be %d fields deep; the limit is %d", op_text(op),
                 f->depth(), kMaxFieldDepth);
    else if (f->size() > kMaxFieldSize)
        orvo_die("field arithmetic '%s': the field would read more than %d fields at each reading",
                 op_text(op), kMaxFieldSize);
    else
        h = createPFieldHandle(f);
    PField::release(f);
    return h;
}

// Goes through orvo_assign, so the node takes a reference on the new value and gives up the one it
// held before.
void set_value(Tree *tp, OrvoType type, OrvoValue v) { orvo_assign(&tp->type, &tp->v, type, v); }

void set_number(Tree *tp, double d) {
    OrvoValue v;
    v.number = d;
    set_value(tp, OrvoFloatType, v);
}

bool truncates_to_zero(double d) { return orvo_trunc_int(d) == 0; }

void do_op_numbers(Tree *tp, double a, double b, int op) {
    double r;
    switch (op) {
    case OpPlus:
        r = a + b;
        break;
    case OpMinus:
        r = a - b;
        break;
    case OpMul:
        r = a * b;
        break;
    case OpDiv:
        r = a / b;
        break;
    case OpMod:
        // Checked here, before any arithmetic, so a script error is reported at parse time; the
        // field version in mod_binop cannot report and yields 0 instead.
        if (truncates_to_zero(b)) {
            orvo_die("division by zero in '%%'");
            return;
        }
        r = static_cast<double>(int_remainder(a, b));
        break;
    case OpPow:
        r = std::pow(a, b);
        break;
    case OpNeg:
        r = -a;
        break;
    default:
        orvo_internal_error("invalid numeric operator");
        return;
    }
    set_number(tp, r);
}

// Whichever side was a number arrives here already formatted with %g (3.0 becomes "3", 0.5 becomes
// "0.5"); on a warning, an internal error or a failed join, the node keeps its previous value.
void do_op_string(const char *left, Tree *tp, const char *right, int op) {
    if (op == OpPlus) {
        // A new counted string: freed as soon as nothing holds it.
        OrvoValue v;
        v.string = orvo_join_strings(left, right);
        if (v.string) set_value(tp, OrvoStringType, v);
    } else if (op >= OpMinus && op <= OpNeg) {
        orvo_warn("unsupported operation on a string");
    } else {
        orvo_internal_error("invalid string operator");
    }
}

// Makes a new list of the same length with the number d as right operand of each item, for example
// [1, 2, "a"] * 2 gives [2, 4, "a"]; items that are not numbers are shared into the new list by
// reference, unchanged.
void do_op_list_iterate(Tree *tp, OrvoList *list, double d, int op) {
    // Tested once up front rather than per item, so a zero divisor stops the whole list operation
    // before any list is made.
    if (op == OpMod && truncates_to_zero(d)) {
        orvo_die("division by zero in '%%'");
        return;
    }
    OrvoList *out = orvo_new_list(list->len);
    if (!out) return;
    const bool valid = op >= OpPlus && op <= OpNeg;
    // With an unknown op the new list is still built and stored, but every item reads 0.
    if (!valid) orvo_internal_error("invalid list operator");
    for (int i = 0; i < list->len; ++i) {
        const OrvoListElem &in = list->data[i];
        OrvoListElem &res = out->data[i];
        if (!valid) {
            res.type = OrvoFloatType;
            res.value.number = 0;
        } else if (in.type == OrvoFloatType) {
            const double a = in.value.number;
            double r = 0;
            switch (op) {
            case OpPlus:
                r = a + d;
                break;
            case OpMinus:
                r = a - d;
                break;
            case OpMul:
                r = a * d;
                break;
            case OpDiv:
                r = a / d;
                break;
            case OpMod:
                r = static_cast<double>(int_remainder(a, d));
                break;
            case OpPow:
                r = std::pow(a, d);
                break;
            default:
                r = -a;
                break;
            }
            res.type = OrvoFloatType;
            res.value.number = r;
        } else {
            orvo_assign(&res.type, &res.value, in.type, in.value);
        }
    }
    OrvoValue v;
    v.list = out;
    // The new list starts with count 0, so this assignment gives it its only reference.
    set_value(tp, OrvoListType, v);
}

// Handle arithmetic; the new handle (count 0) becomes the node's value.
void do_op_handle(Tree *tp, OrvoType lt, OrvoValue lv, OrvoType rt, OrvoValue rv, int op) {
    const bool two = lt == OrvoHandleType && rt == OrvoHandleType;
    // Negating a handle is rewritten as multiplying it by -1, so negation reaches the same
    // field-building path as the binary operators.
    if (op == OpNeg && lt == OrvoHandleType) {
        rv.number = -1.0;
        op = OpMul;
    }
    if (op < OpPlus || op > OpPow) {
        orvo_internal_error(two ? "invalid binary handle operator"
                                : "invalid operator for handle and number");
        return;
    }
    // Checked for each side that is a handle, so a handle holding something other than a field is
    // refused before any field is built.
    if ((lt == OrvoHandleType && !is_field_handle(lv.handle)) ||
        (rt == OrvoHandleType && !is_field_handle(rv.handle))) {
        orvo_die("arithmetic needs a handle that holds a parameter field");
        return;
    }
    // Only a constant divisor can be checked now; a field divisor is handled per sample by
    // mod_binop.
    if (op == OpMod && rt == OrvoFloatType && truncates_to_zero(rv.number)) {
        orvo_die("division by zero in '%%'");
        return;
    }
    Handle h;
    if (two)
        h = orvo_binop_handles(lv.handle, rv.handle, op);
    else if (lt == OrvoHandleType)
        h = orvo_binop_handle_float(lv.handle, rv.number, op);
    else
        h = orvo_binop_float_handle(lv.number, rv.handle, op);
    // A null handle means a field limit was hit or the operator has no field function; the node
    // then keeps its previous value.
    if (!h) return;
    OrvoValue v;
    v.handle = h;
    set_value(tp, OrvoHandleType, v);
}

}  // namespace

int orvo_trunc_int(double d) { return saturate_int(d); }

bool orvo_is_true(OrvoType type, OrvoValue v) {
    // Only numbers have a truth value; other values read as false.
    return type == OrvoFloatType && std::fabs(v.number) > kTruthEpsilon;
}

namespace {
// Head of a doubly linked chain of every list made by orvo_new_list that has not yet been freed,
// so all of them can be reached without following references.
OrvoList *g_liveLists = nullptr;

// Unlinks in constant time, moving the head when the list is first in the chain; it frees only
// this list's own storage and does not touch what its items hold.
void freeListStorage(OrvoList *list) {
    if (list->prevLive)
        list->prevLive->nextLive = list->nextLive;
    else
        g_liveLists = list->nextLive;
    if (list->nextLive) list->nextLive->prevLive = list->prevLive;
    efree(list->data);
    efree(list);
}
}  // namespace

// First drops the handles held by every live list while all lists are still intact, then frees
// each list's storage from the head, ignoring reference counts.
void orvo_free_all_lists() {
    for (OrvoList *l = g_liveLists; l; l = l->nextLive)
        for (int k = 0; k < l->len; ++k)
            if (l->data[k].type == OrvoHandleType) unref_handle(l->data[k].value.handle);
    while (g_liveLists) freeListStorage(g_liveLists);
}

// A new list has count 0 and void items; its first holder's orvo_assign brings the count to 1. A
// length of 0 leaves data null.
OrvoList *orvo_new_list(int len) {
    auto *list = static_cast<OrvoList *>(emalloc(sizeof(OrvoList)));
    if (!list) return nullptr;
    list->len = len;
    list->refcount = 0;
    list->data = nullptr;
    list->prevLive = nullptr;
    list->nextLive = g_liveLists;
    if (g_liveLists) g_liveLists->prevLive = list;
    g_liveLists = list;
    if (len > 0) {
        list->data = static_cast<OrvoListElem *>(emalloc(sizeof(OrvoListElem) * len));
        // The list is already linked into the live chain, so freeListStorage is needed to unlink
        // it before returning null.
        if (!list->data) {
            freeListStorage(list);
            return nullptr;
        }
        for (int i = 0; i < len; ++i) {
            list->data[i].type = OrvoVoidType;
            list->data[i].value.number = 0;
        }
    }
    return list;
}

// A list whose count stays above 0 is left alone; one that reaches 0 gives up its items, and any
// lists among them are pushed to be decremented in turn. For example, an outer list with count 1
// holding an inner list with count 2 is freed, and the inner one drops to 1 and survives.
void orvo_unref_list(OrvoList *first) {
    // Iterative: a list may hold a list that holds a list, arbitrarily deep.
    std::vector<OrvoList *> work{first};
    while (!work.empty()) {
        OrvoList *list = work.back();
        work.pop_back();
        if (!list || --list->refcount > 0) continue;
        for (int i = 0; i < list->len; ++i) {
            OrvoListElem &e = list->data[i];
            if (e.type == OrvoHandleType)
                unref_handle(e.value.handle);
            else if (e.type == OrvoStringType && e.value.string)
                orvo_unref_string(e.value.string);
            else if (e.type == OrvoListType && e.value.list)
                work.push_back(e.value.list);
        }
        freeListStorage(list);
    }
}

void orvo_ref_value(OrvoType type, OrvoValue v) {
    if (type == OrvoListType && v.list)
        ++v.list->refcount;
    else if (type == OrvoHandleType)
        ref_handle(v.handle);
    else if (type == OrvoStringType && v.string)
        orvo_ref_string(v.string);
}

void orvo_unref_value(OrvoType type, OrvoValue v) {
    if (type == OrvoListType)
        orvo_unref_list(v.list);
    else if (type == OrvoHandleType)
        unref_handle(v.handle);
    else if (type == OrvoStringType && v.string)
        orvo_unref_string(v.string);
}

// The source is referenced before the destination is unreferenced, so assigning a value to a slot
// that already holds it (say a list with count 1) never frees it midway.
void orvo_assign(OrvoType *dtype, OrvoValue *dval, OrvoType stype, OrvoValue sval) {
    orvo_ref_value(stype, sval);
    orvo_unref_value(*dtype, *dval);
    *dtype = stype;
    *dval = sval;
}

// Chooses the action from the pair of operand types; a warning or an error leaves the node's
// previous value in place.
void exct_operator(Tree *tp, int op) {
    const Tree *l = tp->u.child[0], *r = tp->u.child[1];
    const OrvoType lt = l->type, rt = r->type;
    const OrvoValue lv = l->v, rv = r->v;
    if (lt == OrvoVoidType || rt == OrvoVoidType) {
        orvo_internal_error("exct_operator: invalid type");
        return;
    }
    char buf[64];
    switch (lt) {
    case OrvoFloatType:
        switch (rt) {
        case OrvoFloatType:
            do_op_numbers(tp, lv.number, rv.number, op);
            return;
        case OrvoStringType:
            std::snprintf(buf, sizeof buf, "%g", lv.number);
            do_op_string(buf, tp, rv.string, op);
            return;
        case OrvoHandleType:
            do_op_handle(tp, lt, lv, rt, rv, op);
            return;
        default:
            // Minus and division are refused with a number on the left; the other operators are
            // applied item by item with each list item as left operand.
            if (op == OpMinus)
                orvo_warn("can't subtract a list from a number");
            else if (op == OpDiv)
                orvo_warn("can't divide a number by a list");
            else
                do_op_list_iterate(tp, rv.list, lv.number, op);
            return;
        }
    case OrvoStringType:
        switch (rt) {
        case OrvoFloatType:
            std::snprintf(buf, sizeof buf, "%g", rv.number);
            do_op_string(lv.string, tp, buf, op);
            return;
        case OrvoStringType:
            do_op_string(lv.string, tp, rv.string, op);
            return;
        case OrvoHandleType:
            orvo_warn("can't operate on a string and a handle");
            return;
        default:
            orvo_warn("can't operate on a string and a list");
            return;
        }
    case OrvoHandleType:
        switch (rt) {
        case OrvoFloatType:
        case OrvoHandleType:
            do_op_handle(tp, lt, lv, rt, rv, op);
            return;
        case OrvoStringType:
            orvo_warn("can't operate on a string and a handle");
            return;
        default:
            orvo_warn("can't operate on a list and a handle");
            return;
        }
    default:
        switch (rt) {
        case OrvoFloatType:
            do_op_list_iterate(tp, lv.list, rv.number, op);
            return;
        case OrvoStringType:
            orvo_warn("can't operate on a string");
            return;
        case OrvoHandleType:
            orvo_warn("can't operate on a handle");
            return;
        default:
            orvo_warn("can't operate on two lists");
            return;
        }
    }
}

void exct_relation(Tree *tp, int op) {
    const Tree *l = tp->u.child[0], *r = tp->u.child[1];
    // The relation ops are assumed to lie contiguously from OpEqual to OpGreaterEqual, as the
    // range test shows.
    if (op < OpEqual || op > OpGreaterEqual) {
        orvo_internal_error("exct: tried to execute invalid NodeRelation");
        return;
    }
    bool result = false;
    // Operands of different types, and any pair of types this code cannot order, compare as false
    // (0), after a warning or internal error.
    if (l->type != r->type) {
        orvo_warn("attempt to compare objects having different types");
    } else if (l->type == OrvoStringType && (op == OpEqual || op == OpNotEqual)) {
        const bool same = std::strcmp(l->v.string, r->v.string) == 0;
        result = op == OpEqual ? same : !same;
    } else if (l->type == OrvoFloatType) {
        // Numbers are compared with a tolerance of kTruthEpsilon: with a = 1 and b = 1 + e/2, ==
        // and <= hold while < and > do not.
        const double a = l->v.number, b = r->v.number, e = kTruthEpsilon;
        switch (op) {
        case OpEqual:
            result = std::fabs(a - b) <= e;
            break;
        case OpNotEqual:
            result = std::fabs(a - b) > e;
            break;
        case OpLess:
            result = b - a > e;
            break;
        case OpGreater:
            result = a - b > e;
            break;
        case OpLessEqual:
            result = a - b <= e;
            break;
        default:
            result = b - a <= e;
            break;
        }
    } else {
        orvo_internal_error("can't compare this type of object");
    }
    set_number(tp, result ? 1 : 0);
}

// The number becomes a constant field on the left of the new operator field.
Handle orvo_binop_float_handle(double d, Handle h, int op) {
    if (!is_field_handle(h) || !binop_function(op)) return nullptr;
    return make_binop_handle(new ConstPField(d), static_cast<PField *>(h->ptr), op);
}

Handle orvo_binop_handle_float(Handle h, double d, int op) {
    if (!is_field_handle(h) || !binop_function(op)) return nullptr;
    return make_binop_handle(static_cast<PField *>(h->ptr), new ConstPField(d), op);
}

Handle orvo_binop_handles(Handle a, Handle b, int op) {
    if (!is_field_handle(a) || !is_field_handle(b) || !binop_function(op)) return nullptr;
    return make_binop_handle(static_cast<PField *>(a->ptr), static_cast<PField *>(b->ptr), op);
}
