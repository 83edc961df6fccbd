// Entry points for tests only: a host never calls them, nor does the engine
// itself.
#pragma once

#include <cstddef>

// Drops every bus binding and all routing knowledge, as at process start.
void bus_config_reset_for_tests();

// Sets the bytes the table of string ids may hold (kStringIdBytes in a host);
// returns the bound it had.
std::size_t string_id_bound_for_tests(std::size_t bound);
// The next new text gets `nextId`; returns the id it would have had. A test
// that moves it back must not have given ids from there on.
double string_ids_next_for_tests(double nextId);
