// Symbols, interned strings and the score language's message functions.
//
// One flat global name space lives for the life of the engine (or until
// orvo_memflush). Names are interned so that lookup compares pointers.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "message.h"
#include "orvo.h"

namespace {

constexpr int kBuckets = 107;

struct StrNode {
    char *text;
    StrNode *next;
};

Symbol *htab[kBuckets];
StrNode *stab[kBuckets];

// A flush asked for by score text waits for the end of its parse: the trees
// and scanner buffer of that parse still point at what it would release.
std::atomic<bool> pending_flush{false};

unsigned hash(const char *s, int len) {
    unsigned h = 0;
    for (int i = 0; i < len; ++i) h = (h + static_cast<unsigned>(static_cast<signed char>(s[i]))) % kBuckets;
    return h;
}

void vmessage(void (*report)(const char *, const char *, ...), const char *label, const char *format,
              va_list ap) {
    char body[1024];
    std::vsnprintf(body, sizeof body, format, ap);
    report(label, "%s (near line %d)\n", body, mm_yylineno);
}

}  // namespace

Tree *program = nullptr;

const char *strsave_len(const char *text, int len) {
    // A NUL inside score text ends the string as C sees it.
    len = static_cast<int>(strnlen(text, static_cast<std::size_t>(len)));
    const unsigned h = hash(text, len);
    for (StrNode *n = stab[h]; n; n = n->next)
        if (std::strlen(n->text) == static_cast<std::size_t>(len) && std::memcmp(n->text, text, len) == 0)
            return n->text;
    auto *node = static_cast<StrNode *>(emalloc(sizeof(StrNode)));
    char *copy = static_cast<char *>(emalloc(len + 1));
    if (!node || !copy) {
        efree(node);
        efree(copy);
        return nullptr;
    }
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    node->text = copy;
    node->next = stab[h];
    stab[h] = node;
    return copy;
}

const char *strsave(const char *text) { return strsave_len(text, static_cast<int>(std::strlen(text))); }

Symbol *install(const char *name) {
    auto *s = static_cast<Symbol *>(emalloc(sizeof(Symbol)));
    if (!s) return nullptr;
    const unsigned h = hash(name, static_cast<int>(std::strlen(name)));
    s->type = OrvoVoidType;
    s->name = name;
    s->v.number = 0;
    s->next = htab[h];
    htab[h] = s;
    return s;
}

Symbol *lookup(const char *name) {
    if (!name) return nullptr;
    const unsigned h = hash(name, static_cast<int>(std::strlen(name)));
    for (Symbol *s = htab[h]; s; s = s->next)
        if (s->name == name) return s;
    return nullptr;
}

void free_symbols() {
    // Lists may refer to each other, even in cycles (x[0] = x), and a cycle
    // no symbol names any more is still alive. Once every symbol goes nothing
    // else in the language holds a list, so every live list is freed here
    // whatever its count says.
    orvo_free_all_lists();
    for (auto &bucket : htab) {
        for (Symbol *s = bucket; s;) {
            Symbol *next = s->next;
            if (s->type == OrvoHandleType) unref_handle(s->v.handle);
            efree(s);
            s = next;
        }
        bucket = nullptr;
    }
    for (auto &bucket : stab) {
        for (StrNode *n = bucket; n;) {
            StrNode *next = n->next;
            efree(n->text);
            efree(n);
            n = next;
        }
        bucket = nullptr;
    }
}

void *emalloc(std::size_t size) {
    void *p = std::malloc(size ? size : 1);
    if (!p) sys_error("system out of memory");
    return p;
}

void efree(void *p) { std::free(p); }

void orvo_warn(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vmessage(sonovar_warn, "parser", format, ap);
    va_end(ap);
}

void orvo_die(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vmessage(rterror, "parser", format, ap);
    va_end(ap);
}

void orvo_internal_error(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vmessage(rterror, "parser-program", format, ap);
    va_end(ap);
}

void sys_error(const char *msg) { die("parser", "%s\n", msg); }

void orvo_flush_now() {
    if (program) {
        free_tree(program);
        program = nullptr;
    }
    free_symbols();
    orvo_scanner_reset();
}

extern "C" double orvo_memflush(float *, int, double *) {
    if (!orvo_scanner_used()) return 0;
    if (orvo_in_parse()) {
        pending_flush = true;
        return 1;
    }
    return orvo_flush_outside_parse() ? 1 : 0;
}

void orvo_run_pending_flush() {
    if (pending_flush.exchange(false)) orvo_flush_now();
}
