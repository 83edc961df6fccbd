// Entry points for tests only: a host never calls them, nor does the engine
// itself.
#pragma once

// Drops every bus binding and all routing knowledge, as at process start.
void bus_config_reset_for_tests();
