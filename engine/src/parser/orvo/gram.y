/* The score language's grammar.
 *
 * Statements run while the parser reduces: a top-level statement runs the
 * moment it is complete, a compound one (if, while, for) when the outermost
 * construct is complete. Error recovery is the classic one: a statement in
 * error is dropped up to the next declaration word, if, while, for, "{",
 * else or ";".
 */
%code top {
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "PField.h"
#include "Sonovar.h"
#include "message.h"
#include "orvo.h"
#include "release.h"

// The stack overflow message of this language's tradition.
static const char *orvo_parser_message(const char *msg) {
    return std::strcmp(msg, "memory exhausted") == 0 ? "yacc stack overflow" : msg;
}
#define YY_(Msgid) orvo_parser_message(Msgid)
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYFPRINTF orvo_trace
static void orvo_trace(FILE *, const char *format, ...) __attribute__((format(printf, 2, 3)));
}

%define api.prefix {mm_yy}
%define parse.trace
%parse-param {const char *text} {int length}

%union {
    Tree *node;
    const char *text;
    double num;
}

%code {
void mm_yyerror(const char *text, int length, const char *msg);

namespace {
int level = 0;
const char *idlist[kMaxDeclNames];
int idcount = 0;
bool idlist_overflow = false;

void declare(OrvoType type) {
    for (int i = 0; i < idcount; ++i) {
        Symbol *sym = lookup(idlist[i]);
        if (sym) {
            orvo_warn("variable redefined: %s", idlist[i]);
            // A value of another type would be read as the new one.
            if (sym->type != type) {
                orvo_unref_value(sym->type, sym->v);
                sym->v.number = 0;
                sym->assigned = false;
            }
        } else {
            sym = install(idlist[i]);
        }
        if (sym) sym->type = type;
    }
    idcount = 0;
    idlist_overflow = false;
}

void collect(const char *name) {
    if (idcount < kMaxDeclNames) {
        idlist[idcount++] = name;
    } else if (!idlist_overflow) {
        idlist_overflow = true;
        orvo_die("a declaration holds at most %d names; the rest are ignored", kMaxDeclNames);
    }
}

Tree *declared(const char *name, Tree *(*build)(Symbol *)) {
    Symbol *sym = lookup(name);
    if (!sym) {
        orvo_die("'%s' is not declared", name);
        return nullptr;
    }
    return build(sym);
}

Tree *opassign(const char *name, Tree *exp, int op) {
    Symbol *sym = lookup(name);
    if (!sym) {
        orvo_die("'%s' is not declared", name);
        free_tree(exp);
        return tnoop();
    }
    return topassign(tname(sym), exp, op);
}

Tree *subscript(const char *name, Tree *index, Tree *exp, bool write) {
    Symbol *sym = lookup(name);
    if (!sym) {
        orvo_die("'%s' is not declared", name);
        free_tree(index);
        free_tree(exp);
        return tnoop();
    }
    return write ? tsubscriptwrite(tname(sym), index, exp) : tsubscriptread(tname(sym), index);
}

// Statements within if, while and for belong to the one that holds them.
#define statement_end() \
    if (level == 0) orvo_scanner_statement_end(yychar, yychar != MM_YYEMPTY)

// A compound statement closes a level; it runs when it was the outermost.
Tree *closing(Tree *t) {
    if (--level == 0) exct_statement(t);
    return t;
}
}  // namespace
}

%initial-action {
    const char *debug = std::getenv("YYDEBUG");
    if (debug && *debug >= '0' && *debug <= '9') mm_yydebug = *debug - '0';
    orvo_scanner_begin_text(text, length);
    level = 0;
    idcount = 0;
    idlist_overflow = false;
}

%destructor { free_tree($$); } <node>

%token LOWPRIO 257
%token TOK_MINUSEQU 258 TOK_PLUSEQU 259 TOK_DIVEQU 260 TOK_MULEQU 261
%token TOK_OR 262 TOK_AND 263 TOK_EQU 264 TOK_UNEQU 265 TOK_LESSEQU 266 TOK_GTREQU 267
%token TOK_POW 268 CASTTOKEN 269
%token TOK_FLOAT_DECL 270 TOK_STRING_DECL 271 TOK_HANDLE_DECL 272
%token <text> TOK_IDENT 273
%token <num> TOK_NUM 274
%token TOK_NOT 275 TOK_IF 276 TOK_ELSE 277 TOK_FOR 278 TOK_WHILE 279
%token TOK_TRUE 280 TOK_FALSE 281
%token <text> TOK_STRING 282

%left TOK_OR
%left TOK_AND
%left TOK_EQU
%precedence TOK_NOT
%left '+' '-'
%left '*' '/'
%left TOK_POW
%precedence CASTTOKEN

%type <node> stml stmt rstmt expl str bexp exp
%type <text> id

%start prg

%%

prg     : %empty                { }
        | stml                  { program = $1; free_tree(program); program = nullptr; YYACCEPT; }
        ;
stml    : stmt                  { $$ = $1; statement_end(); }
        | stmt ';'              { $$ = $1; statement_end(); }
        | stml stmt             { $$ = tseq($1, $2); statement_end(); }
        | stml stmt ';'         { $$ = tseq($1, $2); statement_end(); }
        ;
stmt    : rstmt                 { if (level == 0) exct_statement($1); $$ = $1; }
        | TOK_FLOAT_DECL idl    { declare(OrvoFloatType); $$ = nullptr; }
        | TOK_STRING_DECL idl   { declare(OrvoStringType); $$ = nullptr; }
        | TOK_HANDLE_DECL idl   { declare(OrvoHandleType); $$ = nullptr; }
        | TOK_IF level bexp stmt { $$ = closing(tif($3, $4)); }
        | TOK_IF level bexp stmt TOK_ELSE stmt { $$ = closing(tifelse($3, $4, $6)); }
        | TOK_WHILE level bexp stmt { $$ = closing(twhile($3, $4)); }
        | TOK_FOR level '(' stmt ';' bexp ';' stmt ')' stmt { $$ = closing(tfor($4, $6, $8, $10)); }
        | '{' stml '}'          { $$ = $2; }
        | error TOK_FLOAT_DECL  { $$ = tnoop(); }
        | error TOK_STRING_DECL { $$ = tnoop(); }
        | error TOK_HANDLE_DECL { $$ = tnoop(); }
        | error TOK_IF          { $$ = tnoop(); }
        | error TOK_WHILE       { $$ = tnoop(); }
        | error TOK_FOR         { $$ = tnoop(); }
        | error '{'             { $$ = tnoop(); }
        | error TOK_ELSE        { $$ = tnoop(); }
        | error ';'             { $$ = tnoop(); }
        ;
level   : %empty                { ++level; }
        ;
rstmt   : id '=' exp            {
                                    Symbol *sym = lookup($1);
                                    if (!sym) sym = install($1);
                                    $$ = sym ? tstore(tname(sym), $3) : ($3 ? (free_tree($3), nullptr) : nullptr);
                                }
        | id TOK_PLUSEQU exp    { $$ = opassign($1, $3, OpPlus); }
        | id TOK_MINUSEQU exp   { $$ = opassign($1, $3, OpMinus); }
        | id TOK_MULEQU exp     { $$ = opassign($1, $3, OpMul); }
        | id TOK_DIVEQU exp     { $$ = opassign($1, $3, OpDiv); }
        | id '(' expl ')'       { $$ = tcall($3, $1); }
        | '{' expl '}'          { $$ = tlist($2); }
        | id '[' exp ']'        { $$ = subscript($1, $3, nullptr, false); }
        | id '[' exp ']' '=' exp { $$ = subscript($1, $3, $6, true); }
        ;
idl     : id                    { collect($1); }
        | idl ',' id            { collect($3); }
        ;
id      : TOK_IDENT             { $$ = $1; }
        ;
expl    : exp                   { $$ = tlistelem(temptylistelem(), $1); }
        | expl ',' exp          { $$ = tlistelem($1, $3); }
        | %empty                { $$ = temptylistelem(); }
        ;
str     : TOK_STRING            { $$ = tstring($1); }
        ;
bexp    : exp                   { $$ = $1; }
        | TOK_NOT bexp          { $$ = tnot($2); }
        | bexp TOK_AND bexp     { $$ = tcand($1, $3); }
        | bexp TOK_OR bexp      { $$ = tcor($1, $3); }
        | bexp TOK_EQU bexp     { $$ = trel(OpEqual, $1, $3); }
        | exp TOK_UNEQU exp     { $$ = trel(OpNotEqual, $1, $3); }
        | exp '<' exp           { $$ = trel(OpLess, $1, $3); }
        | exp '>' exp           { $$ = trel(OpGreater, $1, $3); }
        | exp TOK_LESSEQU exp   { $$ = trel(OpLessEqual, $1, $3); }
        | exp TOK_GTREQU exp    { $$ = trel(OpGreaterEqual, $1, $3); }
        | TOK_TRUE              { $$ = trel(OpEqual, tconstf(1), tconstf(1)); }
        | TOK_FALSE             { $$ = trel(OpNotEqual, tconstf(1), tconstf(1)); }
        ;
exp     : rstmt                 { $$ = $1; }
        | exp TOK_POW exp       { $$ = top(OpPow, $1, $3); }
        | exp '*' exp           { $$ = top(OpMul, $1, $3); }
        | exp '/' exp           { $$ = top(OpDiv, $1, $3); }
        | exp '+' exp           { $$ = top(OpPlus, $1, $3); }
        | exp '-' exp           { $$ = top(OpMinus, $1, $3); }
        | exp '%' exp           { $$ = top(OpMod, $1, $3); }
        | '(' bexp ')'          { $$ = $2; }
        | str                   { $$ = $1; }
        | TOK_NUM               { $$ = tconstf($1); }
        | TOK_TRUE              { $$ = tconstf(1); }
        | TOK_FALSE             { $$ = tconstf(0); }
        | '-' exp %prec CASTTOKEN { $$ = top(OpNeg, $2, tconstf(0)); }
        | id                    { $$ = declared($1, tname); if (!$$) $$ = tconstf(0); }
        ;

%%

namespace {

// Held for a whole parse, and by a flush from outside one: the parser's
// state is process-wide. A thread that already holds it must not ask again,
// which is what the thread's own in_parse flag tells without touching the
// lock.
std::mutex parser_lock;
thread_local bool in_parse = false;

// The thread leaves its parse: notes it makes from now on count from the
// live clock, not the text's.
void leave_parse() {
    in_parse = false;
    Sonovar::endParse();
}

}  // namespace

static void orvo_trace(FILE *, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
}

void mm_yyerror(const char *, int, const char *msg) {
    // A statement that an include left unfinished fails on what follows the
    // include; the statement began in the file.
    int line = 0;
    if (const char *file = orvo_scanner_unfinished_statement(&line))
        rterror("parser-yyerror", "near line %d of %s: %s\n", line, file, msg);
    else
        mm_yyerror(msg);
}

void mm_yyerror(const char *msg) {
    if (const char *file = orvo_scanner_file())
        rterror("parser-yyerror", "near line %d of %s: %s\n", mm_yylineno, file, msg);
    else
        rterror("parser-yyerror", "near line %d: %s\n", mm_yylineno, msg);
}

bool orvo_in_parse() { return in_parse; }

bool orvo_flush_outside_parse() {
    std::lock_guard<std::mutex> hold(parser_lock);
    const bool used = orvo_scanner_used();
    if (used)
        orvo_flush_now();
    else
        orvo_flush_strings();
    return used;
}

// Runs fn(arg) as one parse runs: holding the lock above and marked as
// inside a parse, so that a call made from outside the score language never
// runs beside parse_score, and a flush it asks for waits until it is done.
void orvo_run_as_parse(void (*fn)(void *), void *arg) {
    if (in_parse) {
        fn(arg);
        return;
    }
    std::lock_guard<std::mutex> hold(parser_lock);
    // A peer's calls may make notes while the host never parses: the notes
    // that have ended go here as they would at a parse.
    NoteRelease::drain();
    // Its readings of fields are the score's, as a parse's are.
    const PField::ScoreReads scoreReads;
    in_parse = true;
    Sonovar::beginParse();
    try {
        fn(arg);
    } catch (...) {
        leave_parse();
        throw;
    }
    leave_parse();
    orvo_run_pending_flush();
}

void destroy_parser() {}

extern "C" int parse_score(const char *text, int length) {
    if (in_parse) {
        // A score function that parses score text would wait for itself.
        mm_yyerror("parse_score called while parsing");
        return 1;
    }
    if (!text || length < 0) length = 0;
    std::lock_guard<std::mutex> hold(parser_lock);
    // An error that exit_on_error would end the process for, raised inside
    // a block or a flush, ends it here, away from the host's audio code.
    exit_if_error_pending();
    // Notes the render thread has finished with or a flush dropped are
    // destroyed here, before the text makes new ones: the only place they
    // are.
    NoteRelease::drain();
    // Every field the text reads, and every note it sets up, is read for the
    // score: fields and tables that sounding notes play are not moved by it.
    const PField::ScoreReads scoreReads;
    in_parse = true;
    orvo_reset_run_state();
    Sonovar::beginParse();
    if (length == INT_MAX) --length;  // the scanner is given length + 1
    int result;
    // No exception leaves this function: it is called from the host.
    try {
        result = mm_yyparse(text, length + 1);
        // The parser returns 2 when its own stack overflows; yyerror has
        // reported it. The caller is promised 0 or 1.
        if (result != 0 || orvo_scanner_failed()) result = 1;
    } catch (const std::exception &e) {
        mm_yyerror(e.what());
        result = 1;
    } catch (...) {
        mm_yyerror("internal error");
        result = 1;
    }
    try {
        orvo_reset_collections();
        orvo_scanner_end_text();
        leave_parse();
        orvo_run_pending_flush();
    } catch (const std::exception &e) {
        leave_parse();
        mm_yyerror(e.what());
        result = 1;
    } catch (...) {
        leave_parse();
        mm_yyerror("internal error");
        result = 1;
    }
    return result;
}
