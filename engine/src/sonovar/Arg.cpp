/*
 * Implements Arg's value rules: a copy duplicates an owned array, a move hands it over and leaves
 * the source as None, and each typed assignment first calls clear so an old array is freed before
 * the tag changes.
 */
#include "Arg.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "message.h"

namespace {
// A null array copies as null; null data or a length of 0 keeps the length with null data, so len
// 3 with null data copies as len 3, data null.
ArgArray *copyArray(const ArgArray *a) {
    if (!a) return nullptr;
    ArgArray *c = new ArgArray;
    c->len = a->len;
    c->data = nullptr;
    if (a->data && a->len > 0) {
        c->data = new double[a->len];
        std::memcpy(c->data, a->data, sizeof(double) * a->len);
    }
    return c;
}
}  // namespace

Arg::Arg(const Arg &other) : _type(other._type) {
    _val = other._val;
    // Replacing the bitwise-copied pointer keeps two Args from deleting one array.
    if (_type == Array) _val.array = copyArray(other._val.array);
}

Arg &Arg::operator=(const Arg &other) {
    if (this != &other) {
        // The self-check matters: clear would free the array about to be copied.
        clear();
        _type = other._type;
        _val = other._val;
        if (_type == Array) _val.array = copyArray(other._val.array);
    }
    return *this;
}

Arg::Arg(Arg &&other) noexcept : _type(other._type) {
    _val = other._val;
    // Resetting the source stops its destructor from freeing the array handed over.
    other._type = None;
    other._val.number = 0;
}

Arg &Arg::operator=(Arg &&other) noexcept {
    if (this != &other) {
        clear();
        _type = other._type;
        _val = other._val;
        other._type = None;
        other._val.number = 0;
    }
    return *this;
}

void Arg::clear() {
    if (_type == Array && _val.array) {
        delete[] _val.array->data;
        delete _val.array;
    }
    _type = None;
    _val.number = 0;
}

Arg &Arg::operator=(double d) {
    clear();
    _type = Number;
    _val.number = d;
    return *this;
}

Arg &Arg::operator=(const char *s) {
    clear();
    _type = String;
    _val.string = s;
    return *this;
}

Arg &Arg::operator=(Handle h) {
    clear();
    _type = HandleKind;
    _val.handle = h;
    return *this;
}

Arg &Arg::operator=(ArgArray *a) {
    clear();
    _type = Array;
    _val.array = a;
    return *this;
}

bool Arg::operator==(const char *s) const {
    // Null on either side never compares equal.
    return _type == String && _val.string && s && std::strcmp(_val.string, s) == 0;
}
