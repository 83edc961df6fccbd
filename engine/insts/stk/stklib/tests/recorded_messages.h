// The engine's message functions, replaced for the toolkit tests by a
// recorder of "name: text" lines.
#pragma once

#include <string>
#include <vector>

namespace recorded {
std::vector<std::string> &messages();
inline void clear() { messages().clear(); }
}  // namespace recorded
