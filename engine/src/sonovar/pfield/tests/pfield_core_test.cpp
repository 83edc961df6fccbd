// Parameter-field core: tables and their lookups, operator fields, shifts,
// strings and the per-note field set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "PField.h"

namespace {
// Holds one reference for the test's lifetime.
template <class T>
struct Ref {
    T *p;
    explicit Ref(T *q) : p(RefCounted::ref(q)) {}
    ~Ref() { p->unref(); }
    T *operator->() const { return p; }
};

TablePField *ramp(int n, TablePField::TableFunction fn = TablePField::Interpolate1stOrder) {
    double *t = new double[n];
    for (int i = 0; i < n; ++i) t[i] = i * 2.0;
    return new TablePField(t, n, fn);
}
}  // namespace

TEST(PField, TableLookupsClampAtTheEnd) {
    Ref<TablePField> t(ramp(1000));
    EXPECT_EQ(1998.0, t->doubleValue(1.0));
    EXPECT_EQ(1998.0, t->doubleValue(1.5));
    EXPECT_DOUBLE_EQ((998.0 + 1000.0) / 2, t->doubleValue(0.5));  // x = 499.5
    EXPECT_EQ(1998.0, t->doubleValue(5000));
    EXPECT_EQ(1000, t->values());
    // Table access gives the values themselves: the ramp 0, 2, 4, ... 1998.
    const double *data = *t.p;
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0.0, data[0]);
    EXPECT_EQ(1000.0, data[500]);
    EXPECT_EQ(1998.0, data[999]);

    double *p = new double[3]{0, 1, 4};
    Ref<TablePField> q(new TablePField(p, 3, TablePField::Interpolate2ndOrder));
    EXPECT_DOUBLE_EQ(0.25, TablePField::Interpolate2ndOrder(p, 3, 0.5));
    EXPECT_EQ(4.0, q->doubleValue(1.0));
    EXPECT_EQ(1.0, TablePField::Truncate(p, 3, 1.9));
    EXPECT_EQ(4.0, TablePField::Interpolate1stOrder(p, 3, 2.0));
}

TEST(PField, MultOfConstAndTableScalesEveryElement) {
    Ref<TablePField> t(ramp(1000));
    Ref<MultPField> m(new MultPField(new ConstPField(0.5), t.p));
    EXPECT_EQ(1000, m->values());
    std::vector<double> out(1000);
    EXPECT_EQ(1000, m->copyValues(out.data()));
    for (int i = 0; i < 1000; ++i) ASSERT_DOUBLE_EQ(i * 1.0, out[i]);
    EXPECT_DOUBLE_EQ(0.5 * t->doubleValue(0.25), m->doubleValue(0.25));
    EXPECT_EQ(nullptr, (double *) *m.p);

    Ref<AddPField> a(new AddPField(new ConstPField(1), new ConstPField(2)));
    double one[4] = {};
    EXPECT_EQ(1, a->copyValues(one));
    EXPECT_EQ(3.0, one[0]);

    // Two tables of different lengths combine at the longer one's resolution.
    double *s = new double[2]{0, 10};
    Ref<AddPField> b(new AddPField(new TablePField(s, 2), ramp(3)));
    double three[3];
    EXPECT_EQ(3, b->copyValues(three));
    EXPECT_DOUBLE_EQ(0.0, three[0]);
    EXPECT_DOUBLE_EQ(5.0 + 2.0, three[1]);
    EXPECT_DOUBLE_EQ(10.0 + 4.0, three[2]);
}

// A table that counts the visits of every kind a reading pays.
class CountingTable : public TablePField {
public:
    explicit CountingTable(int n) : TablePField(new double[n](), n) {}
    using TablePField::doubleValue;
    double doubleValue(int index) const override {
        ++visits;
        return TablePField::doubleValue(index);
    }
    int values() const override {
        ++visits;
        return TablePField::values();
    }
    mutable long long visits = 0;
};

// Reading one element of a chain of operators visits each field it holds
// a bounded number of times, however deep the chain: a chain 900 deep over
// a table of 1,000 reads all its elements in a few thousand visits of the
// table, not one for every level above it at every element (900,000).
TEST(PField, ReadingAnElementOfAChainVisitsEachFieldOnce) {
    CountingTable *t = new CountingTable(1000);
    Ref<PField> chain(t);
    PField *top = t;
    for (int level = 0; level < 900; ++level) top = new AddPField(top, new ConstPField(1));
    Ref<PField> held(top);
    EXPECT_EQ(1000, top->values());
    t->visits = 0;
    double sum = 0;
    for (int i = 0; i < 1000; ++i) sum += top->doubleValue(i);
    EXPECT_EQ(900.0 * 1000, sum);
    EXPECT_LE(t->visits, 3000);
    std::vector<double> out(1000);
    t->visits = 0;
    EXPECT_EQ(1000, top->copyValues(out.data()));
    EXPECT_EQ(900.0, out[999]);
    EXPECT_LE(t->visits, 3000);
}

TEST(PField, StringsTravelAsIds) {
    Ref<ConstPField> c(new ConstPField(3.0));
    EXPECT_EQ(nullptr, c->stringValue());
    Ref<StringPField> s(new StringPField("sine"));
    EXPECT_GE(s->doubleValue(0.0), 1048576.0);
    ASSERT_NE(nullptr, s->stringValue());
    EXPECT_STREQ("sine", s->stringValue());
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    const int n = s->print(f);
    fclose(f);
    EXPECT_STREQ("\"sine\"\n", buf);
    EXPECT_EQ(7, n);
    free(buf);
}

TEST(PField, ShiftRotatesIndicesAndPositions) {
    double *t = new double[4]{10, 20, 30, 40};
    Ref<TablePField> tab(new TablePField(t, 4, TablePField::Truncate));
    Ref<ShiftPField> s1(new ShiftPField(tab.p, 1));
    EXPECT_EQ(40.0, s1->doubleValue(0));
    EXPECT_EQ(10.0, s1->doubleValue(1));
    Ref<ShiftPField> sm(new ShiftPField(tab.p, -1));
    EXPECT_EQ(10.0, sm->doubleValue(3));
    // A wrapper hands out its field's own table.
    EXPECT_EQ((double *) *tab.p, (double *) *s1.p);
    // Position p over length 4: h = 4p - shift, brought into [0, 4] by
    // steps of 4, then h / 3.
    struct Case {
        int shift;
        double p, want;
    } cases[] = {{4, 0.0, 0.0},      {1, 0.0, 1.0},     {-4, 0.5, 2.0 / 3},
                 {-4, 1.0, 4.0 / 3}, {0, 0.5, 2.0 / 3}, {9, 0.25, 0.0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.want, ShiftPField::ShiftDIFunctor(c.shift)(c.p, 4)) << c.shift;
}

TEST(PFieldSet, LoadTakesAndReleasesReferences) {
    ConstPField *a = RefCounted::ref(new ConstPField(1));
    ConstPField *b = RefCounted::ref(new ConstPField(2));
    {
        PFieldSet set(2);
        set.load(a, 0);
        EXPECT_EQ(2, a->refcount());
        set.load(a, 0);
        EXPECT_EQ(2, a->refcount());
        set.load(b, 0);
        EXPECT_EQ(1, a->refcount());
        EXPECT_EQ(2, b->refcount());
        EXPECT_EQ(2, set.size());
        EXPECT_EQ(nullptr, set.get(1));
    }
    EXPECT_EQ(1, b->refcount());
    a->unref();
    b->unref();
}
