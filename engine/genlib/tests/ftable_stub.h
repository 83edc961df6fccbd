#pragma once
// Puts `table` of `size` points in legacy slot `slot` (0 .. 15); null empties it.
void stub_table(int slot, double *table, int size);
