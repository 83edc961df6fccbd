// The score language's internal interface, shared by its stages: scanner,
// grammar, syntax trees and execution, values, symbols, built-ins and calls
// out to the engine. Nothing here is part of the engine's embedding API.
#pragma once

#include "Arg.h"

enum OrvoType {
    OrvoVoidType = 0,
    OrvoFloatType = 1,
    OrvoStringType = 2,
    OrvoHandleType = 3,
    OrvoListType = 4
};

enum OrvoOp {
    OpPlus = 2,
    OpMinus = 3,
    OpMul = 4,
    OpDiv = 5,
    OpMod = 6,
    OpPow = 7,
    OpNeg = 8,
    OpEqual = 9,
    OpNotEqual = 10,
    OpLess = 11,
    OpGreater = 12,
    OpLessEqual = 13,
    OpGreaterEqual = 14
};

enum NodeKind {
    NodeSeq = 1,
    NodeStore,
    NodeList,
    NodeListElem,
    NodeEmptyListElem,
    NodeSubscriptRead,
    NodeSubscriptWrite,
    NodeOpAssign,
    NodeName,
    NodeConstf,
    NodeString,
    NodeCall,
    NodeAnd,
    NodeOr,
    NodeOperator,
    NodeUnused,
    NodeNot,
    NodeRelation,
    NodeIf,
    NodeWhile,
    NodeFor,
    NodeIfElse,
    NodeNoop
};

struct OrvoList;

union OrvoValue {
    double number;
    const char *string;
    Handle handle;
    OrvoList *list;
};

struct OrvoListElem {
    OrvoType type;
    OrvoValue value;
};

struct OrvoList {
    int len;
    int refcount;
    OrvoListElem *data;
    // Every live list is on one chain, so that lists which hold each other
    // in a cycle (x[0] = x) and are no longer named are still freed when the
    // language's memory is flushed.
    OrvoList *prevLive;
    OrvoList *nextLive;
};

struct Symbol {
    Symbol *next;
    OrvoType type;
    const char *name;
    OrvoValue v;
    // Set by the first store: a declared string, handle or list variable
    // that was never assigned reads as void, while one assigned a null
    // handle (a maker that failed) keeps its handle type.
    bool assigned;
};

struct Tree {
    int kind;
    OrvoType type;
    int op;
    union {
        Symbol *symbol;
        double number;
        const char *string;
        Tree *child[4];
    } u;
    OrvoValue v;
    const char *funcname;
};

// Score-visible limits.
constexpr int kMaxListItems = 1024;
constexpr int kMaxNesting = 15;
constexpr int kMaxDeclNames = 200;
constexpr double kTruthEpsilon = 2.220446049250313e-16;
constexpr int kMaxStringLength = 1 << 20;

// ---- grammar and scanner (gram.y, scan.l) ----
extern "C" int parse_score(const char *text, int length);
extern int mm_yylineno;
extern int mm_yydebug;
int mm_yyparse(const char *text, int length);
int mm_yylex();
void mm_yyerror(const char *msg);
void destroy_parser();
// Scanner state that lives across texts.
void orvo_scanner_begin_text(const char *text, int length);  // a new text to read
void orvo_scanner_reset();                                   // back to the first-use state
bool orvo_scanner_used();
// The include being read, as its include line names it; null in the text
// itself. mm_yylineno counts lines within it.
const char *orvo_scanner_file();
// A statement ended; `read` tells whether the parser has read the token after
// it (`lookahead`) already.
void orvo_scanner_statement_end(int lookahead, bool read);
// The file of the statement being parsed when an include that has ended
// since began it, with its first line in `line`; else null.
const char *orvo_scanner_unfinished_statement(int *line);
bool orvo_scanner_failed();    // a fatal scanner condition ended this text
void orvo_scanner_end_text();  // abandons what is left of the current text

// ---- syntax trees and execution (tree.cpp) ----
Tree *tseq(Tree *a, Tree *b);
Tree *tstore(Tree *name, Tree *exp);
Tree *tlist(Tree *elems);
Tree *tlistelem(Tree *earlier, Tree *exp);
Tree *temptylistelem();
Tree *tsubscriptread(Tree *name, Tree *index);
Tree *tsubscriptwrite(Tree *name, Tree *index, Tree *exp);
Tree *topassign(Tree *name, Tree *exp, int op);
Tree *tname(Symbol *sym);
Tree *tconstf(double d);
Tree *tstring(const char *s);
Tree *tcall(Tree *args, const char *name);
Tree *tcand(Tree *a, Tree *b);
Tree *tcor(Tree *a, Tree *b);
Tree *top(int op, Tree *a, Tree *b);
Tree *tnot(Tree *a);
Tree *trel(int op, Tree *a, Tree *b);
Tree *tif(Tree *cond, Tree *stmt);
Tree *tifelse(Tree *cond, Tree *then, Tree *otherwise);
Tree *twhile(Tree *cond, Tree *body);
Tree *tfor(Tree *init, Tree *cond, Tree *step, Tree *body);
Tree *tnoop();
// Evaluates an expression: the tree holds its value (and only that) until
// the caller lets go of it.
Tree *exct(Tree *tp);
// Runs a statement, which keeps no value.
void exct_statement(Tree *tp);
void free_tree(Tree *tp);
// Evaluation state that belongs to one parse_score call.
void orvo_reset_run_state();
// Drops any item collections left open (after an abandoned text).
void orvo_reset_collections();

// ---- values, operators and lists (values.cpp) ----
void orvo_ref_value(OrvoType type, OrvoValue v);
void orvo_unref_value(OrvoType type, OrvoValue v);
OrvoList *orvo_new_list(int len);  // items void, refcount 0
void orvo_unref_list(OrvoList *list);
// Frees every live list, whatever its count (the language's memory flush).
void orvo_free_all_lists();
void exct_operator(Tree *tp, int op);
void exct_relation(Tree *tp, int op);
// Truncation toward zero that saturates instead of overflowing.
int orvo_trunc_int(double d);
// Whether a value is "true" in a condition.
bool orvo_is_true(OrvoType type, OrvoValue v);
// Replaces a holder's value, taking the new reference before releasing the old.
void orvo_assign(OrvoType *dtype, OrvoValue *dval, OrvoType stype, OrvoValue sval);

// ---- symbols, strings and errors (symbols.cpp) ----
// Interned strings (names, string constants): they live until the flush.
const char *strsave(const char *text);
const char *strsave_len(const char *text, int len);
// Strings made while a text runs (joins) are counted like lists: a new one
// has count 0 and is freed when its last holder lets go, so a loop that
// joins strings holds only its live values. Counting a string that is not
// such a string (an interned one, one from the engine) does nothing.
// `a` followed by `b` as a new string; null, with a message, beyond
// kMaxStringLength characters.
const char *orvo_join_strings(const char *a, const char *b);
void orvo_ref_string(const char *s);
void orvo_unref_string(const char *s);
// A new counted string (count 0) with the text of `s`; null, with a
// message, beyond kMaxStringLength characters.
const char *orvo_copy_string(const char *s);
// How many made strings are alive (for tests).
int orvo_live_strings();
Symbol *install(const char *name);
Symbol *lookup(const char *name);
void free_symbols();
void *emalloc(std::size_t size);
void efree(void *p);
void orvo_warn(const char *format, ...) __attribute__((format(printf, 1, 2)));
void orvo_die(const char *format, ...) __attribute__((format(printf, 1, 2)));
void orvo_internal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void sys_error(const char *msg);
// The legacy-shape score function; registered as "orvo_memflush".
extern "C" double orvo_memflush(float *p, int n, double *pp);
// Runs a flush asked for by score text, once its parse is over.
void orvo_run_pending_flush();
// Frees the trees, the symbols and their strings, and what orvo_flush_strings
// frees.
void orvo_flush_now();
// Frees the texts of string ids that no note reads (notes that have ended
// are destroyed first).
void orvo_flush_strings();
// Whether this thread is inside parse_score.
bool orvo_in_parse();
// Takes the parse lock and flushes; false when the scanner was never used.
bool orvo_flush_outside_parse();
// Set by the grammar: the tree of the text being parsed, for a flush.
extern Tree *program;

// ---- built-in functions (builtins.cpp) ----
int call_builtin_function(const char *name, const OrvoListElem *items, int count, OrvoListElem *result);

// ---- calls out to the engine (callout.cpp) ----
int call_external_function(const char *name, const OrvoListElem *items, int count, OrvoListElem *result);
ArgArray *float_list_to_array(const OrvoList *list);
void ref_handle(Handle h);
void unref_handle(Handle h);
Handle orvo_binop_float_handle(double d, Handle h, int op);
Handle orvo_binop_handle_float(Handle h, double d, int op);
Handle orvo_binop_handles(Handle a, Handle b, int op);
