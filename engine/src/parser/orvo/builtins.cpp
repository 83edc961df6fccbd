// The score language's own functions: print, printf, len, index, type.
//
// They are offered every call first, so they hide engine functions of the
// same name. Output goes only through the engine's bounded message buffer.
#include <cstdio>
#include <cstring>
#include <string>

#include "Option.h"
#include "message.h"
#include "orvo.h"

namespace {

// Printing stops descending here and writes [...] instead: assignment can
// nest lists without end, and the stack a print uses stays bounded.
constexpr int kMaxPrintDepth = kMaxNesting;

const char *type_name(OrvoType t) {
    switch (t) {
    case OrvoFloatType:
        return "float";
    case OrvoStringType:
        return "string";
    case OrvoHandleType:
        return "handle";
    case OrvoListType:
        return "list";
    default:
        return "void";
    }
}

void add_number(MMPrint::MessageText &out, const char *fmt, double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, d);
    out.add(buf);
}

// The lists being printed, from the outermost to the innermost: a list met
// again among them holds itself, and printing its items once more would
// never end.
struct ListPath {
    const OrvoList *lists[kMaxPrintDepth];
    int depth = 0;
    bool holds(const OrvoList *list) const {
        for (int i = 0; i < depth; ++i)
            if (lists[i] == list) return true;
        return false;
    }
};

void append_value(MMPrint::MessageText &out, const OrvoListElem &e, bool last, ListPath &path);

// Each call writes at least a bracket or stops at once, and no list is
// walked on once the text is full: the work is bounded by the room, not by
// how many items the list reaches.
void append_list(MMPrint::MessageText &out, const OrvoList *list, ListPath &path) {
    if (out.full()) return;
    if (path.depth >= kMaxPrintDepth || (list && path.holds(list))) {
        out.add("[...]");
        return;
    }
    out.add('[');
    if (list) {
        path.lists[path.depth++] = list;
        for (int i = 0; i < list->len && !out.full(); ++i)
            append_value(out, list->data[i], i == list->len - 1, path);
        --path.depth;
    }
    out.add(']');
}

void append_value(MMPrint::MessageText &out, const OrvoListElem &e, bool last, ListPath &path) {
    switch (e.type) {
    case OrvoFloatType:
        add_number(out, "%.12g", e.value.number);
        break;
    case OrvoStringType:
        out.add('"');
        out.add(e.value.string ? e.value.string : "");
        out.add('"');
        break;
    case OrvoHandleType: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Handle:%p", static_cast<void *>(e.value.handle));
        out.add(buf);
        break;
    }
    case OrvoListType:
        append_list(out, e.value.list, path);
        break;
    default:
        break;
    }
    if (!last) out.add(", ");
}

double builtin_print(const OrvoListElem *items, int count) {
    if (Option::print() < 1) return 0;
    MMPrint::MessageText out(1);
    ListPath path;
    for (int i = 0; i < count && !out.full(); ++i) append_value(out, items[i], i == count - 1, path);
    out.add('\n');
    out.write(1, true);
    return 0;
}

// Whether the whole text of a printf ends with a newline, known without
// reading what a full text no longer takes: only the last string written by
// "%s" is measured, once, at the end.
class LastCharacter {
public:
    void set(char c) {
        _newline = c == '\n';
        _string = nullptr;
    }
    void string(const char *s) {
        if (s && *s) _string = s;
    }
    bool newline() const { return _string ? _string[std::strlen(_string) - 1] == '\n' : _newline; }

private:
    bool _newline = false;
    const char *_string = nullptr;
};

double builtin_printf(const OrvoListElem *items, int count) {
    if (Option::print() < 1) return 0;
    // Once the text is full the format is still walked to the end, writing
    // nothing, so that a call fails exactly where it always did.
    MMPrint::MessageText out(1);
    LastCharacter last;
    ListPath path;
    const char *failure = nullptr;
    if (count < 1 || items[0].type != OrvoStringType || !items[0].value.string) {
        failure = "printf: first argument must be format string";
    } else {
        int next = 1;
        for (const char *p = items[0].value.string; *p && !failure; ++p) {
            if (*p == '\\') {
                ++p;
                switch (*p) {
                case 'n':
                    out.add('\n');
                    last.set('\n');
                    break;
                case 't':
                    out.add('\t');
                    last.set('\t');
                    break;
                case '"':
                case '\'':
                    out.add(*p);
                    last.set(*p);
                    break;
                case '\0':
                    failure = "printf: premature end of format string";
                    --p;
                    break;
                default:
                    failure = "printf: invalid escape character";
                    break;
                }
            } else if (*p == '%') {
                if (next >= count) {
                    failure = "printf: not enough arguments for format string";
                    break;
                }
                ++p;
                const OrvoListElem &e = items[next++];
                auto need = [&](OrvoType t) {
                    if (e.type != t) failure = "printf: wrong argument type for format";
                    return e.type == t;
                };
                switch (*p) {
                case 'd':
                    if (need(OrvoFloatType)) {
                        out.add(std::to_string(orvo_trunc_int(e.value.number)).c_str());
                        last.set('0');
                    }
                    break;
                case 'f':
                    if (need(OrvoFloatType)) {
                        add_number(out, "%.12g", e.value.number);
                        last.set('0');
                    }
                    break;
                case 'l':
                    if (need(OrvoListType)) {
                        append_list(out, e.value.list, path);
                        last.set(']');
                    }
                    break;
                case 's':
                    if (need(OrvoStringType)) {
                        out.add(e.value.string);
                        last.string(e.value.string);
                    }
                    break;
                case 't':
                    out.add(type_name(e.type));
                    last.set('t');
                    break;
                case 'z':
                    // A void item writes nothing.
                    if (e.type != OrvoVoidType) {
                        append_value(out, e, true, path);
                        last.set(e.type == OrvoListType ? ']' : e.type == OrvoStringType ? '"' : '0');
                    }
                    break;
                case '\0':
                    failure = "printf: premature end of format string";
                    --p;
                    break;
                default:
                    failure = "printf: invalid format specifier";
                    break;
                }
            } else {
                out.add(*p);
                last.set(*p);
            }
        }
    }
    if (!failure) {
        out.write(1, last.newline());
        return 0;
    }
    // What was written before the failure stays, ended by a newline, ahead
    // of the warning that explains it. With nothing written the newline
    // would be a message of its own, there only to set the warning apart:
    // where the warning is hidden, it is too. A text cut short leaves the
    // warning the buffer's reserve.
    const int level = out.empty() ? MMPrint::kWarningLevel : 1;
    out.add('\n');
    out.write(level, true);
    orvo_warn("%s", failure);
    std::fflush(stdout);
    return -1;
}

double builtin_len(const OrvoListElem *items, int count) {
    if (count != 1) {
        orvo_warn("len: must have one argument");
        return 0;
    }
    switch (items[0].type) {
    case OrvoFloatType:
    case OrvoHandleType:
        return 1;
    case OrvoStringType:
        return static_cast<double>(std::strlen(items[0].value.string));
    case OrvoListType:
        return items[0].value.list ? items[0].value.list->len : 0;
    default:
        orvo_warn("len: invalid argument");
        return 0;
    }
}

bool same_item(const OrvoListElem &a, const OrvoListElem &b) {
    if (a.type != b.type) return false;
    switch (a.type) {
    case OrvoFloatType:
        return a.value.number == b.value.number;
    case OrvoStringType:
        return std::strcmp(a.value.string, b.value.string) == 0;
    case OrvoHandleType:
        return a.value.handle == b.value.handle;
    case OrvoListType:
        return a.value.list == b.value.list;
    default:
        return false;  // a void item is never found
    }
}

double builtin_index(const OrvoListElem *items, int count) {
    if (count != 2) {
        orvo_warn("index: must have two arguments (list, item_to_find)");
        return -1;
    }
    if (items[0].type != OrvoListType) {
        orvo_warn("index: first argument must be a list");
        return -1;
    }
    const OrvoList *list = items[0].value.list;
    for (int i = 0; list && i < list->len; ++i)
        if (same_item(list->data[i], items[1])) return i;
    return -1;
}

const char *builtin_type(const OrvoListElem *items, int count) {
    if (count != 1) {
        orvo_warn("type: must have one argument");
        return strsave("");
    }
    return strsave(type_name(items[0].type));
}

}  // namespace

int call_builtin_function(const char *name, const OrvoListElem *items, int count, OrvoListElem *result) {
    double (*number)(const OrvoListElem *, int) = nullptr;
    if (std::strcmp(name, "print") == 0)
        number = builtin_print;
    else if (std::strcmp(name, "printf") == 0)
        number = builtin_printf;
    else if (std::strcmp(name, "len") == 0)
        number = builtin_len;
    else if (std::strcmp(name, "index") == 0)
        number = builtin_index;
    else if (std::strcmp(name, "type") == 0) {
        const char *s = builtin_type(items, count);
        result->type = s ? OrvoStringType : OrvoVoidType;
        result->value.string = s;
        return 0;
    } else {
        return -1;
    }
    result->type = OrvoFloatType;
    result->value.number = number(items, count);
    return 0;
}
