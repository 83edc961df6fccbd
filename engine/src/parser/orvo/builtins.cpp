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

// Printing stops descending here, so a list that holds itself still prints.
constexpr int kMaxPrintDepth = kMaxNesting;

void put(const std::string &text) { MMPrint::append_piece(1, text.c_str()); }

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

std::string format_number(const char *fmt, double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, d);
    return buf;
}

void append_value(std::string &out, const OrvoListElem &e, bool last, int depth);

void append_list(std::string &out, const OrvoList *list, int depth) {
    out += "[";
    if (depth >= kMaxPrintDepth) {
        out += "...";
    } else if (list) {
        for (int i = 0; i < list->len; ++i) append_value(out, list->data[i], i == list->len - 1, depth + 1);
    }
    out += "]";
}

void append_value(std::string &out, const OrvoListElem &e, bool last, int depth) {
    switch (e.type) {
    case OrvoFloatType:
        out += format_number("%.12g", e.value.number);
        break;
    case OrvoStringType:
        out += "\"";
        out += e.value.string ? e.value.string : "";
        out += "\"";
        break;
    case OrvoHandleType: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Handle:%p", static_cast<void *>(e.value.handle));
        out += buf;
        break;
    }
    case OrvoListType:
        append_list(out, e.value.list, depth);
        break;
    default:
        break;
    }
    if (!last) out += ", ";
}

double builtin_print(const OrvoListElem *items, int count) {
    if (Option::print() < 1) return 0;
    std::string out;
    for (int i = 0; i < count; ++i) append_value(out, items[i], i == count - 1, 0);
    out += "\n";
    put(out);
    MMPrint::end_message();
    return 0;
}

double builtin_printf(const OrvoListElem *items, int count) {
    if (Option::print() < 1) return 0;
    std::string out;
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
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case '"':
                case '\'':
                    out += *p;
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
                    if (need(OrvoFloatType)) out += std::to_string(orvo_trunc_int(e.value.number));
                    break;
                case 'f':
                    if (need(OrvoFloatType)) out += format_number("%.12g", e.value.number);
                    break;
                case 'l':
                    if (need(OrvoListType)) append_list(out, e.value.list, 0);
                    break;
                case 's':
                    if (need(OrvoStringType)) out += e.value.string;
                    break;
                case 't':
                    out += type_name(e.type);
                    break;
                case 'z':
                    append_value(out, e, true, 0);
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
                out += *p;
            }
        }
    }
    if (!failure) {
        put(out);
        MMPrint::end_message();
        return 0;
    }
    // What was written before the failure stays, ended by a newline, ahead
    // of the warning that explains it. With nothing written the newline
    // would be a message of its own, there only to set the warning apart:
    // where the warning is hidden, it is too.
    const int level = out.empty() ? MMPrint::kWarningLevel : 1;
    out += "\n";
    MMPrint::append_piece(level, out.c_str());
    MMPrint::end_message();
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
