// Symbols, interned strings and the score language's message functions.
//
// One flat global name space lives for the life of the engine (or until
// orvo_memflush). Names are interned so that lookup compares pointers.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "message.h"
#include "orvo.h"
#include "release.h"
#include "stringids.h"

namespace {

constexpr int kBuckets = 107;

struct StrNode {
    char *text;
    StrNode *next;
};

Symbol *htab[kBuckets];
StrNode *stab[kBuckets];

// Strings made by joins, with their counts: a string goes when its last
// holder (a variable, a list item, a node, a call's item collection) lets go
// of it. Nothing outside the language keeps one: a string given to a call
// lasts for the call, and what the engine keeps past it is its own copy (the
// table of string ids).
std::unordered_map<const char *, int> made_strings;

void free_made_strings() {
    for (auto &entry : made_strings) std::free(const_cast<char *>(entry.first));
    made_strings.clear();
    // The map gives back its buckets too: a text that made many strings at
    // once leaves no index behind them.
    std::unordered_map<const char *, int>().swap(made_strings);
}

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
    if (const char *file = orvo_scanner_file())
        report(label, "%s (near line %d of %s)\n", body, mm_yylineno, file);
    else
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

const char *orvo_join_strings(const char *a, const char *b) {
    const std::size_t la = std::strlen(a), lb = std::strlen(b);
    if (la + lb > static_cast<std::size_t>(kMaxStringLength)) {
        orvo_die("a joined string would be %zu characters long; the limit is %d", la + lb, kMaxStringLength);
        return nullptr;
    }
    // Sizes rounded up to a power of two: a loop that grows a string a
    // little at a time then reuses the block it just freed instead of
    // making the allocator return memory to the system and fault it back in
    // at every step.
    std::size_t size = 16;
    while (size < la + lb + 1) size *= 2;
    char *s = static_cast<char *>(emalloc(size));
    if (!s) return nullptr;
    std::memcpy(s, a, la);
    std::memcpy(s + la, b, lb + 1);
    made_strings[s] = 0;
    return s;
}

void orvo_ref_string(const char *s) {
    auto it = made_strings.find(s);
    if (it != made_strings.end()) ++it->second;
}

void orvo_unref_string(const char *s) {
    auto it = made_strings.find(s);
    if (it == made_strings.end() || --it->second > 0) return;
    std::free(const_cast<char *>(it->first));
    made_strings.erase(it);
}

const char *orvo_copy_string(const char *s) { return orvo_join_strings(s, ""); }

int orvo_live_strings() { return static_cast<int>(made_strings.size()); }

const char *strsave(const char *text) { return strsave_len(text, static_cast<int>(std::strlen(text))); }

Symbol *install(const char *name) {
    auto *s = static_cast<Symbol *>(emalloc(sizeof(Symbol)));
    if (!s) return nullptr;
    const unsigned h = hash(name, static_cast<int>(std::strlen(name)));
    s->type = OrvoVoidType;
    s->name = name;
    s->v.number = 0;
    s->assigned = false;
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
    // Whatever still holds a made string is gone with the symbols and lists.
    free_made_strings();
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
    orvo_flush_strings();
}

void orvo_flush_strings() {
    // Notes that have ended let go of the texts they read; with the score's
    // variables gone no number the score keeps names a text any more.
    NoteRelease::drain();
    sweep_strings();
}

extern "C" double orvo_memflush(float *, int, double *) {
    if (orvo_in_parse()) {
        // A call from outside the language (the listener) runs as a parse
        // too, and its strings go all the same.
        pending_flush = true;
        return orvo_scanner_used() ? 1 : 0;
    }
    return orvo_flush_outside_parse() ? 1 : 0;
}

void orvo_run_pending_flush() {
    if (pending_flush.exchange(false)) orvo_flush_now();
}
