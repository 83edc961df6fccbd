// The scheduler heap against an ordered multiset, and the run queues'
// ordering of chunk starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "heap.h"
#include "render_helpers.h"

// The heap never looks into its notes, so plain tags stand in for them.
static Instrument *tag(uintptr_t i) { return reinterpret_cast<Instrument *>(i * 16); }

TEST(Heap, EqualKeysLeaveInArrivalOrder) {
    heap h;
    h.insert(tag(1), 5);
    h.insert(tag(2), 3);
    h.insert(tag(3), 8);
    h.insert(tag(4), 3);
    FRAMETYPE k = -1;
    EXPECT_EQ(tag(2), h.deleteMin(INT64_MAX, &k));
    EXPECT_EQ(3, k);
    EXPECT_EQ(tag(4), h.deleteMin(INT64_MAX, &k));
    EXPECT_EQ(3, k);
    EXPECT_EQ(tag(1), h.deleteMin(INT64_MAX, &k));
    EXPECT_EQ(5, k);
    // The limit is exclusive: the smallest key is reported, nothing leaves.
    EXPECT_EQ(nullptr, h.deleteMin(8, &k));
    EXPECT_EQ(8, k);
    EXPECT_EQ(tag(3), h.deleteMin(9, &k));
    EXPECT_EQ(nullptr, h.deleteMin(INT64_MAX, &k));
    EXPECT_EQ(0, k);
    // An emptied heap starts over like a new one.
    h.insert(tag(5), 1LL << 40);
    h.insert(tag(6), 7);
    EXPECT_EQ(tag(6), h.deleteMin(INT64_MAX, &k));
    EXPECT_EQ(tag(5), h.deleteMin(INT64_MAX, &k));
    EXPECT_EQ(1LL << 40, k);
}

TEST(Heap, MatchesMultisetOverRandomInsertsAndRemovals) {
    std::mt19937_64 rng(12345);
    heap h;
    std::multiset<std::pair<FRAMETYPE, uintptr_t>> model;
    uintptr_t next = 1;
    for (int step = 0; step < 200000; ++step) {
        const int op = (int) (rng() % 10);
        if (op < 5 || model.empty()) {
            // Keys beyond 32 bits and many repeats.
            const FRAMETYPE key = (FRAMETYPE) (rng() % 64) + ((rng() % 2) ? (1LL << 33) : 0);
            h.insert(tag(next), key);
            model.insert({key, next});
            ++next;
        } else {
            const FRAMETYPE limit = (op == 9) ? (FRAMETYPE) (rng() % 80) : INT64_MAX;
            FRAMETYPE k = -1;
            Instrument *n = h.deleteMin(limit, &k);
            if (model.empty()) {
                ASSERT_EQ(nullptr, n);
                continue;
            }
            const FRAMETYPE smallest = model.begin()->first;
            if (smallest >= limit) {
                ASSERT_EQ(nullptr, n);
                ASSERT_EQ(smallest, k);
                continue;
            }
            ASSERT_NE(nullptr, n);
            ASSERT_EQ(smallest, k);
            // The note returned must be one of those with that key.
            auto it = model.find({k, reinterpret_cast<uintptr_t>(n) / 16});
            ASSERT_NE(model.end(), it);
            model.erase(it);
        }
        ASSERT_EQ((int) model.size(), h.size());
    }
}

// Notes taken out from anywhere (a note killed before it starts) leave the
// others in order; a note no longer waiting is not found, and its owner's
// record of its place is cleared however it left.
TEST(Heap, RemovesAnyNoteAndKeepsTheRestInOrder) {
    constexpr int kSteps = 100000;
    std::mt19937_64 rng(6789);
    heap h;
    std::multiset<std::pair<FRAMETYPE, uintptr_t>> model;
    std::vector<heapslot *> where(kSteps + 1, nullptr);  // by tag
    std::vector<uintptr_t> gone;
    uintptr_t next = 1;
    auto leaves = [&](std::multiset<std::pair<FRAMETYPE, uintptr_t>>::iterator it) {
        gone.push_back(it->second);
        model.erase(it);
    };
    auto deleteMinMatches = [&](FRAMETYPE limit) {
        FRAMETYPE k = -1;
        Instrument *n = h.deleteMin(limit, &k);
        if (model.empty() || model.begin()->first >= limit) return n == nullptr;
        const uintptr_t t = reinterpret_cast<uintptr_t>(n) / 16;
        auto it = model.find({k, t});
        if (k != model.begin()->first || it == model.end() || where[t] != nullptr) return false;
        leaves(it);
        return true;
    };
    for (int step = 0; step < kSteps; ++step) {
        const int op = (int) (rng() % 20);
        if (op < 9 || model.empty()) {
            if (model.size() > 3000) continue;
            const FRAMETYPE key = (FRAMETYPE) (rng() % 64) + ((rng() % 2) ? (1LL << 33) : 0);
            h.insert(tag(next), key, &where[next]);
            model.insert({key, next});
            ++next;
        } else if (op < 14) {
            auto it = std::next(model.begin(), (long) (rng() % model.size()));
            ASSERT_TRUE(h.remove(tag(it->second), &where[it->second]));
            ASSERT_EQ(nullptr, where[it->second]);
            leaves(it);
        } else if (op < 16 && !gone.empty()) {
            const uintptr_t t = gone[rng() % gone.size()];
            ASSERT_FALSE(h.remove(tag(t), &where[t]));
        } else {
            ASSERT_TRUE(deleteMinMatches((op == 19) ? (FRAMETYPE) (rng() % 80) : INT64_MAX));
        }
        ASSERT_EQ((int) model.size(), h.size());
    }
    // A flush forgets every place as well.
    ASSERT_FALSE(model.empty());
    h.drain([](Instrument *) {});
    for (const auto &m : model) EXPECT_EQ(nullptr, where[m.second]);
    // The last note, and the only one, leave as well; a heap emptied so
    // starts over.
    heapslot *a = nullptr, *b = nullptr, *c = nullptr;
    h.insert(tag(1), 5, &a);
    h.insert(tag(2), 5, &b);
    EXPECT_TRUE(h.remove(tag(2), &b));
    EXPECT_TRUE(h.remove(tag(1), &a));
    EXPECT_FALSE(h.remove(tag(1), &a));
    EXPECT_EQ(0, h.size());
    h.insert(tag(3), 7, &c);
    FRAMETYPE k = -1;
    EXPECT_EQ(tag(3), h.deleteMin(INT64_MAX, &k));
    EXPECT_EQ(nullptr, c);
}

class RunQueueTest : public EngineTest {};

TEST_F(RunQueueTest, KeepsChunkStartsInOrder) {
    struct Case {
        std::vector<FRAMETYPE> before;
        FRAMETYPE pushed;
        int wantPosition;
    } cases[] = {
        {{50, 100, 200}, 100, 2},  // after the equal one
        {{50, 100}, 60, 1},       {{50, 100}, 10, 0}, {{}, 5, 0}, {{50, 100}, 1LL << 35, 2},
    };
    for (const Case &c : cases) {
        std::vector<Instrument *> notes;
        RTQueue q;
        auto make = [&] {
            Instrument *n = RefCounted::ref(testinst::makeCONST());
            notes.push_back(n);
            return n;
        };
        for (FRAMETYPE s : c.before) q.push(make(), s);
        Instrument *pushed = make();
        q.push(pushed, c.pushed);
        ASSERT_EQ((int) c.before.size() + 1, q.size());
        int pos = 0;
        FRAMETYPE last = INT64_MIN;
        while (!q.empty()) {
            FRAMETYPE s = 0;
            Instrument *n = q.pop(&s);
            EXPECT_GE(s, last);
            last = s;
            if (n == pushed) {
                EXPECT_EQ(c.wantPosition, pos);
            }
            ++pos;
        }
        for (Instrument *n : notes) EXPECT_EQ(0, n->unref());
    }
    FRAMETYPE s = 0;
    RTQueue empty;
    reset_print();
    Option::print(3);
    EXPECT_EQ(nullptr, empty.pop(&s));
    EXPECT_NE(std::string::npos, messages().find("attempt to pop empty RTQueue"));
}
