// Values that cross the score boundary: tagged call arguments and results,
// and the handles that carry parameter fields and notes.
#pragma once

#include <cstddef>

class PField;
class Instrument;
namespace MMPrint {
class MessageText;
}

enum HandleType { PFieldType = 0, InstrumentPtrType = 1, AudioStreamType = 2 };

struct _handle {
    int type;      // HandleType
    void *ptr;     // the object; never null in a handle that reaches the engine
    int refcount;  // places in the score language that keep the handle
};
typedef _handle *Handle;

// A handle of type PFieldType on `field`, taking one reference on it; null
// when `field` is null.
Handle createPFieldHandle(PField *field);
// A handle of type InstrumentPtrType on `inst`, holding one reference on the
// note so that the handle stays valid after the note has finished.
Handle createInstHandle(Instrument *inst);
// Takes a place for the handle (null is ignored).
void refHandle(Handle h);
// Gives up a place; when the last place goes, the handle's object reference
// is released and the handle freed.
void unrefHandle(Handle h);

class Arg;

// At print level 5, writes `header` as one message, then the call's name
// and its arguments lined up as a second one.
void traceCall(const char *header, const char *name, const Arg args[], int nargs);

struct ArgArray {
    int len;
    double *data;
};

class Arg {
public:
    enum Type { None = 0, Number = 1, String = 2, HandleKind = 3, Array = 4 };

    Arg() : _type(None) { _val.number = 0; }
    ~Arg() { clear(); }
    // An Arg owns its array, so copies are deep.
    Arg(const Arg &other);
    Arg &operator=(const Arg &other);
    Arg(Arg &&other) noexcept;
    Arg &operator=(Arg &&other) noexcept;

    Type type() const { return _type; }
    bool isType(Type t) const { return _type == t; }

    operator double() const { return _type == Number ? _val.number : 0.0; }
    operator const char *() const { return _type == String ? _val.string : nullptr; }
    operator Handle() const { return _type == HandleKind ? _val.handle : nullptr; }
    operator ArgArray *() const { return _type == Array ? _val.array : nullptr; }

    Arg &operator=(double d);
    Arg &operator=(int i) { return *this = static_cast<double>(i); }
    // The string is not copied: it must outlive the Arg (interned strings do).
    // A score call's string argument lasts for the call: a function that
    // keeps a text past it copies it or holds it (hold_string).
    Arg &operator=(const char *s);
    Arg &operator=(Handle h);
    // Takes ownership of an array made with new ArgArray / new double[].
    Arg &operator=(ArgArray *a);

    // True when this is a string equal to `s`.
    bool operator==(const char *s) const;
    bool operator!=(const char *s) const { return !(*this == s); }

    // Adds a short form of the value to a message's text, so that a call's
    // arguments line up after its name.
    void printInline(MMPrint::MessageText &out) const;

    void clear();

private:
    Type _type;
    union {
        double number;
        const char *string;
        Handle handle;
        ArgArray *array;
    } _val;
};
