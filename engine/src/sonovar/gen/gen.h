// The numbered table generators behind makegen, and the table store they
// fill.
#pragma once

// One makegen call: the generator fills `array` (`size` doubles, zeroed)
// from `pvals`. A negative `slot` means the table is not normalised.
struct gen {
    int size;
    int nargs;
    float *pvals;
    double *array;
    int slot;
};

// Slot numbers 0 .. kMaxGenSlots - 1.
constexpr int kMaxGenSlots = 300;
// Tables alive at once, held by slots or by the notes that read them.
constexpr int kMaxGenTables = 9999;

// Maps `slot` to a new table holding `array` (which the store then owns).
// The slot's previous table is freed once no note reads it. Returns 1, or 0
// when the store is full.
int install_gen(int slot, int length, double *array);
// `length` within the limit of every table (1,000,000 values): a longer
// one is warned of under `name` and cut to the limit.
int gen_length(const char *name, int length);
// True while the store can take another table.
bool gen_store_has_room();
// Divides the table by its largest absolute value unless the slot is
// negative or that value is 0.
void fnscl(struct gen *g);

// A float parameter as a whole number, without undefined conversions
// (NaN reads 0, values beyond the int range the nearest limit).
int gen_int(double v);

// makegen's refusal of a slot number that names no slot, under `name`: the
// error, and -1. The tools over the tables, sampfunc, sampfunci and MOVE's
// param and cparam refuse a slot that is not a number with it too.
double refuse_gen_slot(const char *name);

// The makegen score function: makegen(slot, generator, length, args...).
double makegen(float *p, int n, double *pp);

double gen1(struct gen *g, const char *filename);
double gen2(struct gen *g);
double gen3(struct gen *g);
double gen4(struct gen *g);
double gen5(struct gen *g);
double gen6(struct gen *g);
double gen7(struct gen *g);
double gen9(struct gen *g);
double gen10(struct gen *g);
double gen17(struct gen *g);
double gen18(struct gen *g);
double gen20(struct gen *g);
double gen24(struct gen *g);
double gen25(struct gen *g);
