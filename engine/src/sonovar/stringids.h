// Strings travel through numbers (legacy call arrays, parameter-field values)
// as ids of one process-wide intern table. Ids start at 1,048,576 so that no
// ordinary parameter value is mistaken for a string.
#pragma once

constexpr double kFirstStringId = 1048576.0;

// Interns a copy of `s` (null reads as "") and returns its id. The text
// lives until the process ends.
double string_to_id(const char *s);
// The text of a string id, or null when `value` is not one.
const char *string_from_id(double value);
// Interns a copy of `s` and returns the stable text pointer.
const char *intern_string(const char *s);
