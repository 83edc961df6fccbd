/*
 * Smooths the loop's first n samples in place, `passes` times.
 */
#include "Ostrum.h"
#include "strum.h"

void squisher(int passes, strumq *q) { Ostrum::squish(q->d, q->n, passes); }
