#include "stringids.h"

#include <cmath>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct InternTable {
    std::mutex lock;
    std::deque<std::string> texts;  // deque: element addresses never move
    std::unordered_map<std::string, std::size_t> index;
};

InternTable &table() {
    static InternTable *t = new InternTable;  // outlives every static user
    return *t;
}

std::size_t intern(const char *s) {
    InternTable &t = table();
    const std::string key = s ? s : "";
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.index.find(key);
    if (it != t.index.end()) return it->second;
    t.texts.push_back(key);
    const std::size_t i = t.texts.size() - 1;
    t.index.emplace(key, i);
    return i;
}

}  // namespace

double string_to_id(const char *s) { return kFirstStringId + static_cast<double>(intern(s)); }

const char *intern_string(const char *s) {
    InternTable &t = table();
    const std::size_t i = intern(s);
    std::lock_guard<std::mutex> guard(t.lock);
    return t.texts[i].c_str();
}

const char *string_from_id(double value) {
    if (!(value >= kFirstStringId) || value != std::floor(value)) return nullptr;
    InternTable &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const double i = value - kFirstStringId;
    if (i >= static_cast<double>(t.texts.size())) return nullptr;
    return t.texts[static_cast<std::size_t>(i)].c_str();
}
