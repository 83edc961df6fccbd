// Syntax trees and their execution.
//
// A statement is executed as soon as the parser has built it: there is no
// compile step. A node holds the value of its evaluation until its parent
// has read it: a parent reads its children's values after evaluating them,
// and lets go of them once it has its own; a statement lets go of its value
// once it has run. So a value the score drops (a note's handle) is held by
// nothing it cannot see, however long the text or loop goes on.
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "orvo.h"

namespace {

// The item collections of calls and list literals being evaluated.
struct Collection {
    OrvoListElem items[kMaxListItems];
    int len;
};
Collection *collections[kMaxNesting];
int depth = 0;
Collection *current = nullptr;

// Evaluation recurses once per tree level; bounding it keeps a pathological
// expression from overrunning a small (audio-thread) stack.
int exct_depth = 0;
constexpr int kMaxExctDepth = 1000;

#ifdef ORVO_FUZZ_LIMITS
// Fuzzing only: loops without a way out are part of the language.
long loop_steps = 0;
constexpr long kMaxLoopSteps = 100000;
bool loop_budget_spent() { return ++loop_steps > kMaxLoopSteps; }
#else
bool loop_budget_spent() { return false; }
#endif

bool open_collection() {
    if (depth >= kMaxNesting) {
        orvo_die("stack overflow: too many nested function calls");
        return false;
    }
    auto *c = new Collection;
    c->len = 0;
    collections[depth++] = c;
    current = c;
    return true;
}

void close_collection() {
    if (depth <= 0) {
        orvo_internal_error("stack underflow");
        return;
    }
    Collection *c = collections[--depth];
    for (int i = 0; i < c->len; ++i) orvo_unref_value(c->items[i].type, c->items[i].value);
    delete c;
    current = depth > 0 ? collections[depth - 1] : nullptr;
}

Tree *node(int kind, int op = 1) {
    auto *t = static_cast<Tree *>(emalloc(sizeof(Tree)));
    if (!t) return nullptr;
    std::memset(static_cast<void *>(t), 0, sizeof(Tree));
    t->kind = kind;
    t->type = OrvoVoidType;
    t->op = op;
    return t;
}

Tree *node2(int kind, int op, Tree *a, Tree *b) {
    Tree *t = node(kind, op);
    if (t) {
        t->u.child[0] = a;
        t->u.child[1] = b;
    }
    return t;
}

void copy_value(Tree *dst, OrvoType type, OrvoValue v) { orvo_assign(&dst->type, &dst->v, type, v); }

void drop_value(Tree *tp) {
    if (!tp) return;
    const OrvoType type = tp->type;
    tp->type = OrvoVoidType;
    // A number holds nothing: only a string, handle or list is let go of,
    // so that the loops' arithmetic pays one store for it.
    if (type <= OrvoFloatType) return;
    const OrvoValue v = tp->v;
    tp->v.number = 0;
    orvo_unref_value(type, v);
}

// A child's value once its parent has read it: a string, handle or list it
// holds goes (a number holds nothing), so that no node keeps a value the
// score has dropped.
inline void release(Tree *c) {
    if (c && c->type > OrvoFloatType) drop_value(c);
}

void set_number(Tree *tp, double d) {
    OrvoValue v;
    v.number = d;
    copy_value(tp, OrvoFloatType, v);
}

bool is_true(Tree *tp) { return orvo_is_true(tp->type, tp->v); }

int child_count(int kind) {
    switch (kind) {
    case NodeEmptyListElem:
    case NodeName:
    case NodeConstf:
    case NodeString:
    case NodeNoop:
        return 0;
    case NodeList:
    case NodeCall:
    case NodeNot:
        return 1;
    case NodeSubscriptWrite:
    case NodeIfElse:
        return 3;
    case NodeFor:
        return 4;
    default:
        return 2;
    }
}

// Whether evaluating `root` can change anything a later evaluation reads:
// a store, an in-place operation or a call (which may do anything). Lists,
// operators, relations and name reads only make values.
bool has_effect(const Tree *root) {
    std::vector<const Tree *> work;
    if (root) work.push_back(root);
    while (!work.empty()) {
        const Tree *tp = work.back();
        work.pop_back();
        switch (tp->kind) {
        case NodeStore:
        case NodeOpAssign:
        case NodeSubscriptWrite:
        case NodeCall:
            return true;
        default:
            break;
        }
        const int n = child_count(tp->kind);
        for (int i = 0; i < n; ++i)
            if (tp->u.child[i]) work.push_back(tp->u.child[i]);
    }
    return false;
}

// A loop whose condition holds while none of its parts has an effect can
// never end (while (1) {}): it is reported and left, where it would
// otherwise hold the parse, and every other caller of parse_score, for
// ever. Any loop that does something runs as long as its condition says.
bool loop_never_ends(const Tree *cond, const Tree *body, const Tree *step) {
    if (has_effect(step) || has_effect(body) || has_effect(cond)) return false;
    orvo_die("Bailing out due to suspected infinite loop on empty code block\n(e.g., \"while (1) {}\").");
    return true;
}

void exct_subscript_read(Tree *tp) {
    Tree *index = exct(tp->u.child[1]);
    if (!index || index->type != OrvoFloatType) {
        orvo_die("list index must be a number");
        return;
    }
    Symbol *sym = tp->u.child[0]->u.symbol;
    if (sym->type != OrvoListType) {
        orvo_die("attempt to index a variable that's not a list");
        return;
    }
    OrvoList *list = sym->v.list;
    if (!list || list->len == 0) {
        orvo_die("attempt to index an empty list");
        return;
    }
    const double d = index->v.number;
    const int n = list->len;
    int i = orvo_trunc_int(d);
    const double f = d - i;
    if (d < 0) {
        if (d <= -2) orvo_warn("negative index ... returning last element");
        i = n - 1;
    } else if (i > n - 1) {
        orvo_warn("attempt to index past the end of list ... returning last element");
        i = n - 1;
    }
    const OrvoListElem &item = list->data[i];
    if (item.type == OrvoFloatType && f > 0 && i < n - 1) {
        const OrvoListElem &next = list->data[i + 1];
        if (next.type == OrvoFloatType) {
            set_number(tp, item.value.number + f * (next.value.number - item.value.number));
            return;
        }
    }
    copy_value(tp, item.type, item.value);
}

void exct_subscript_write(Tree *tp) {
    Tree *index = exct(tp->u.child[1]);
    Tree *exp = exct(tp->u.child[2]);
    if (!index || !exp) return;
    if (index->type != OrvoFloatType) {
        orvo_die("list index must be a number");
        return;
    }
    Symbol *sym = tp->u.child[0]->u.symbol;
    if (sym->type != OrvoListType) {
        orvo_die("attempt to index a variable that's not a list");
        return;
    }
    const double d = index->v.number;
    int i = orvo_trunc_int(d);
    if (d - i > 0) orvo_warn("list index must be integer ... correcting");
    OrvoList *list = sym->v.list;
    const int n = list ? list->len : 0;
    if (i == -1) i = n > 0 ? n - 1 : 0;
    if (i < 0) {
        orvo_die("list index must not be below -1");
        return;
    }
    if (i >= n) {
        // Growing is bounded by the same item limit as a list literal.
        if (i >= kMaxListItems) {
            orvo_die("exceeded maximum number of items for a list");
            return;
        }
        const int newlen = i + 1;
        auto *data = static_cast<OrvoListElem *>(emalloc(sizeof(OrvoListElem) * newlen));
        if (!data) return;
        for (int k = 0; k < newlen; ++k) {
            if (k < n) {
                data[k] = list->data[k];
            } else {
                data[k].type = list ? OrvoFloatType : OrvoVoidType;
                data[k].value.number = 0;
            }
        }
        if (list) {
            efree(list->data);
            list->data = data;
            list->len = newlen;
        } else {
            list = orvo_new_list(0);
            if (!list) {
                efree(data);
                return;
            }
            list->data = data;
            list->len = newlen;
            list->refcount = 1;
            sym->v.list = list;
        }
    }
    OrvoListElem &item = list->data[i];
    orvo_assign(&item.type, &item.value, exp->type, exp->v);
    copy_value(tp, item.type, item.value);
}

void exct_opassign(Tree *tp) {
    Tree *exp = exct(tp->u.child[1]);
    if (!exp) return;
    Symbol *sym = tp->u.child[0]->u.symbol;
    char opch;
    switch (tp->op) {
    case OpPlus:
        opch = '+';
        break;
    case OpMinus:
        opch = '-';
        break;
    case OpMul:
        opch = '*';
        break;
    case OpDiv:
        opch = '/';
        break;
    default:
        orvo_internal_error("exct: tried to execute invalid NodeOpAssign");
        return;
    }
    if (sym->type == OrvoFloatType && exp->type == OrvoFloatType) {
        const double a = sym->v.number, b = exp->v.number;
        double r = 0;
        switch (tp->op) {
        case OpPlus:
            r = a + b;
            break;
        case OpMinus:
            r = a - b;
            break;
        case OpMul:
            r = a * b;
            break;
        default:
            r = a / b;
            break;
        }
        sym->v.number = r;
        set_number(tp, r);
        return;
    }
    orvo_warn("can only use '%c=' with numbers", opch);
    copy_value(tp, sym->type, sym->v);
}

void exct_one_listelem(Tree *tp);

void exct_list(Tree *tp) {
    if (!open_collection()) return;
    exct(tp->u.child[0]);
    Collection *c = current;
    OrvoList *list = orvo_new_list(c->len);
    if (list) {
        for (int i = 0; i < c->len; ++i)
            orvo_assign(&list->data[i].type, &list->data[i].value, c->items[i].type, c->items[i].value);
        OrvoValue v;
        v.list = list;
        copy_value(tp, OrvoListType, v);
    }
    close_collection();
}

void exct_listelem(Tree *first) {
    // Item chains are left-deep (up to 1,024 items): evaluate them in order
    // without recursing once per item.
    std::vector<Tree *> chain;
    Tree *t = first;
    for (; t && t->kind == NodeListElem; t = t->u.child[0]) chain.push_back(t);
    exct(t);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) exct_one_listelem(*it);
}

void exct_one_listelem(Tree *tp) {
    Collection *c = current;
    if (!c) return;
    if (c->len >= kMaxListItems) {
        orvo_die("exceeded maximum number of items for a list");
        return;
    }
    Tree *exp = exct(tp->u.child[1]);
    if (!exp) return;
    // The collection holds the item from here on; the links of the item
    // chain hold nothing. A number stays, as it does wherever it stands: a
    // failed evaluation next round keeps it.
    OrvoListElem &item = c->items[c->len++];
    item.type = OrvoVoidType;
    item.value.number = 0;
    orvo_assign(&item.type, &item.value, exp->type, exp->v);
    release(exp);
}

void exct_call(Tree *tp) {
    if (!open_collection()) return;
    exct(tp->u.child[0]);
    Collection *c = current;
    OrvoListElem result;
    result.type = OrvoVoidType;
    result.value.number = 0;
    if (call_builtin_function(tp->funcname, c->items, c->len, &result) < 0)
        call_external_function(tp->funcname, c->items, c->len, &result);
    copy_value(tp, result.type, result.value);
    orvo_unref_value(result.type, result.value);
    close_collection();
}

void exct_name(Tree *tp) {
    Symbol *sym = tp->u.symbol;
    // A string, handle or list variable that was declared but never
    // assigned has no value; it reads as void rather than as a null pointer.
    // An assigned null handle is a value like any other.
    if (!sym->assigned &&
        ((sym->type == OrvoStringType && !sym->v.string) || (sym->type == OrvoHandleType && !sym->v.handle) ||
         (sym->type == OrvoListType && !sym->v.list))) {
        OrvoValue v;
        v.number = 0;
        copy_value(tp, OrvoVoidType, v);
        return;
    }
    copy_value(tp, sym->type, sym->v);
}

void exct_node(Tree *tp) {
    switch (tp->kind) {
    case NodeSeq: {
        // Statement lists are left-deep; walk the spine instead of recursing.
        std::vector<Tree *> spine;
        Tree *t = tp;
        for (; t && t->kind == NodeSeq; t = t->u.child[0]) spine.push_back(t);
        exct_statement(t);
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) exct_statement((*it)->u.child[1]);
        break;
    }
    case NodeStore: {
        Tree *exp = exct(tp->u.child[1]);
        if (!exp) break;
        Symbol *sym = tp->u.child[0]->u.symbol;
        orvo_assign(&sym->type, &sym->v, exp->type, exp->v);
        sym->assigned = true;
        copy_value(tp, exp->type, exp->v);
        release(exp);
        break;
    }
    case NodeList:
        exct_list(tp);
        release(tp->u.child[0]);
        break;
    case NodeListElem:
        exct_listelem(tp);
        release(tp->u.child[0]);
        release(tp->u.child[1]);
        break;
    case NodeEmptyListElem:
    case NodeNoop:
        break;
    case NodeSubscriptRead:
        exct_subscript_read(tp);
        release(tp->u.child[1]);  // child 0 names the list
        break;
    case NodeSubscriptWrite:
        exct_subscript_write(tp);
        release(tp->u.child[1]);
        release(tp->u.child[2]);
        break;
    case NodeOpAssign:
        exct_opassign(tp);
        release(tp->u.child[1]);  // child 0 names the variable
        break;
    case NodeName:
        exct_name(tp);
        break;
    case NodeConstf:
        set_number(tp, tp->u.number);
        break;
    case NodeString: {
        OrvoValue v;
        v.string = tp->u.string;
        copy_value(tp, OrvoStringType, v);
        break;
    }
    case NodeCall:
        exct_call(tp);
        release(tp->u.child[0]);
        break;
    case NodeAnd: {
        bool r = false;
        Tree *a = exct(tp->u.child[0]);
        if (a && is_true(a)) {
            Tree *b = exct(tp->u.child[1]);
            r = b && is_true(b);
        }
        set_number(tp, r ? 1 : 0);
        release(tp->u.child[0]);
        release(tp->u.child[1]);
        break;
    }
    case NodeOr: {
        Tree *a = exct(tp->u.child[0]);
        bool r = a && is_true(a);
        if (!r) {
            Tree *b = exct(tp->u.child[1]);
            r = b && is_true(b);
        }
        set_number(tp, r ? 1 : 0);
        release(tp->u.child[0]);
        release(tp->u.child[1]);
        break;
    }
    case NodeNot: {
        Tree *a = exct(tp->u.child[0]);
        set_number(tp, (a && is_true(a)) ? 0 : 1);
        release(a);
        break;
    }
    case NodeOperator:
    case NodeRelation:
        if (exct(tp->u.child[0]) && exct(tp->u.child[1])) {
            if (tp->kind == NodeOperator)
                exct_operator(tp, tp->op);
            else
                exct_relation(tp, tp->op);
        }
        release(tp->u.child[0]);
        release(tp->u.child[1]);
        break;
    case NodeIf: {
        Tree *c = exct(tp->u.child[0]);
        const bool go = c && is_true(c);
        release(c);
        if (go) exct_statement(tp->u.child[1]);
        break;
    }
    case NodeIfElse: {
        Tree *c = exct(tp->u.child[0]);
        const bool go = c && is_true(c);
        release(c);
        exct_statement(go ? tp->u.child[1] : tp->u.child[2]);
        break;
    }
    case NodeWhile:
        for (bool first = true;; first = false) {
            Tree *c = exct(tp->u.child[0]);
            const bool go = c && is_true(c);
            release(c);
            if (!go || loop_budget_spent()) break;
            if (first && loop_never_ends(tp->u.child[0], tp->u.child[1], nullptr)) break;
            exct_statement(tp->u.child[1]);
        }
        break;
    case NodeFor:
        exct_statement(tp->u.child[0]);
        for (bool first = true;; first = false) {
            Tree *c = exct(tp->u.child[1]);
            const bool go = c && is_true(c);
            release(c);
            if (!go || loop_budget_spent()) break;
            if (first && loop_never_ends(tp->u.child[1], tp->u.child[3], tp->u.child[2])) break;
            exct_statement(tp->u.child[3]);
            exct_statement(tp->u.child[2]);
        }
        break;
    default:
        orvo_internal_error("exct: tried to execute invalid node");
        break;
    }
}

}  // namespace

Tree *tseq(Tree *a, Tree *b) { return node2(NodeSeq, 1, a, b); }
Tree *tstore(Tree *name, Tree *exp) { return node2(NodeStore, 1, name, exp); }
Tree *tlist(Tree *elems) { return node2(NodeList, 1, elems, nullptr); }
Tree *tlistelem(Tree *earlier, Tree *exp) { return node2(NodeListElem, 1, earlier, exp); }
Tree *temptylistelem() { return node(NodeEmptyListElem); }
Tree *tsubscriptread(Tree *name, Tree *index) { return node2(NodeSubscriptRead, 1, name, index); }
Tree *tsubscriptwrite(Tree *name, Tree *index, Tree *exp) {
    Tree *t = node2(NodeSubscriptWrite, 1, name, index);
    if (t) t->u.child[2] = exp;
    return t;
}
Tree *topassign(Tree *name, Tree *exp, int op) { return node2(NodeOpAssign, op, name, exp); }
Tree *tname(Symbol *sym) {
    Tree *t = node(NodeName);
    if (t) t->u.symbol = sym;
    return t;
}
Tree *tconstf(double d) {
    Tree *t = node(NodeConstf);
    if (t) t->u.number = d;
    return t;
}
Tree *tstring(const char *s) {
    Tree *t = node(NodeString);
    if (t) t->u.string = s;
    return t;
}
Tree *tcall(Tree *args, const char *name) {
    Tree *t = node2(NodeCall, 1, args, nullptr);
    if (t) t->funcname = name;
    return t;
}
Tree *tcand(Tree *a, Tree *b) { return node2(NodeAnd, 1, a, b); }
Tree *tcor(Tree *a, Tree *b) { return node2(NodeOr, 1, a, b); }
Tree *top(int op, Tree *a, Tree *b) { return node2(NodeOperator, op, a, b); }
Tree *tnot(Tree *a) { return node2(NodeNot, 1, a, nullptr); }
Tree *trel(int op, Tree *a, Tree *b) { return node2(NodeRelation, op, a, b); }
Tree *tif(Tree *cond, Tree *stmt) { return node2(NodeIf, 1, cond, stmt); }
Tree *tifelse(Tree *cond, Tree *then, Tree *otherwise) {
    Tree *t = node2(NodeIfElse, 1, cond, then);
    if (t) t->u.child[2] = otherwise;
    return t;
}
Tree *twhile(Tree *cond, Tree *body) { return node2(NodeWhile, 1, cond, body); }
Tree *tfor(Tree *init, Tree *cond, Tree *step, Tree *body) {
    Tree *t = node2(NodeFor, 1, init, cond);
    if (t) {
        t->u.child[2] = step;
        t->u.child[3] = body;
    }
    return t;
}
Tree *tnoop() { return node(NodeNoop); }

Tree *exct(Tree *tp) {
    if (!tp) return nullptr;
    if (exct_depth >= kMaxExctDepth) {
        orvo_die("expression nested too deeply");
        return tp;
    }
    ++exct_depth;
    exct_node(tp);
    --exct_depth;
    return tp;
}

void exct_statement(Tree *tp) {
    exct(tp);
    release(tp);
}

void free_tree(Tree *root) {
    // An explicit stack: statement lists and long expressions are deep.
    std::vector<Tree *> work;
    if (root) work.push_back(root);
    while (!work.empty()) {
        Tree *tp = work.back();
        work.pop_back();
        const int n = child_count(tp->kind);
        for (int i = 0; i < n; ++i)
            if (tp->u.child[i]) work.push_back(tp->u.child[i]);
        orvo_unref_value(tp->type, tp->v);
        efree(tp);
    }
}

void orvo_reset_run_state() {
    exct_depth = 0;
#ifdef ORVO_FUZZ_LIMITS
    loop_steps = 0;
#endif
}

void orvo_reset_collections() {
    while (depth > 0) close_collection();
}
