// Plots through the outside plotting program gnuplot. Score text never
// reaches a shell: the program is started with an argument vector, both
// temporary files get unguessable names, and the plot commands a score may
// add are limited to a harmless alphabet.
#pragma once

#include <cstdio>

// Writes a plot's data; returns the characters written.
typedef int (*PlotDataWriter)(FILE *f, const void *context);

// True when `style` (plot commands such as "with lines") holds only letters,
// digits, blanks and the characters , . - _ ' " and not the word "system".
bool plot_style_is_safe(const char *style);

// Writes the data and the command file for one plot and starts the plotting
// program on the command file without waiting. `counter` is the caller's
// plot number, advanced once the data are written. One plot program runs at
// a time: while one is running, a plot is skipped with a warning. The engine
// removes both files when the program has ended, or when the process exits
// normally before that. Returns 0, or -1 after a fatal message or the
// warning under `category`.
int start_plot(const char *category, int *counter, const char *title, const char *style, int pause,
               PlotDataWriter write, const void *context);

// The program plots are shown with ("gnuplot"); null writes the files and
// starts nothing, leaving them in place for the caller to read.
void set_plot_program(const char *program);
// The files of the last plot whose files were written.
const char *last_plot_data_file();
const char *last_plot_command_file();
