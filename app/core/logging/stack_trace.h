#pragma once

#include <string>

namespace corvanta {

// The calling thread's stack as text, one frame per line, innermost first
// (skipping this function); empty where the platform offers no walker.
std::string currentStackTrace();

}  // namespace corvanta
