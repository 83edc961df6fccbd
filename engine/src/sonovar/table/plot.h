// Plots through the outside plotting program gnuplot. Score text never
// reaches a shell: the program is started with an argument vector, reads
// neither the user's start-up file nor any file by name (its commands and
// the data come on its standard input, from a file that has no name), and
// the plot commands a score may add are limited to a harmless alphabet.
#pragma once

#include <cstdio>
#include <string>

// Writes a plot's data; returns the characters written.
typedef int (*PlotDataWriter)(FILE *f, const void *context);

// True when `style` (plot commands such as "with lines") holds only letters,
// digits, blanks and the characters , . - _ ' " and not the word "system".
bool plot_style_is_safe(const char *style);

// Writes the commands and the data of one plot and starts the plotting
// program on them without waiting. The plot is drawn in a window where there
// is a display (DISPLAY set), and as text on the process's standard output
// where there is none. `counter` is the caller's plot number, advanced once
// the data are written. One plot program runs at a time: while one is
// running, a plot is skipped with a warning. The program has everything it
// reads once it has started, so the plot shows even when the host ends at
// once, and nothing of it is left in the file system. Returns 0, or -1 after
// a fatal message or the warning under `category`.
int start_plot(const char *category, int *counter, const char *title, const char *style, int pause,
               PlotDataWriter write, const void *context);

// The program plots are shown with ("gnuplot"); null prepares each plot and
// starts nothing, keeping its text for last_plot_text().
void set_plot_program(const char *program);
// What the plot program was, or would have been, given on its standard
// input for the last plot prepared while no program was set.
std::string last_plot_text();
