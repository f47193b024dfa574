#pragma once
// The check a fuzz target makes of a property the code promises (a round trip, an invariant,
// two ways that agree). A broken one names its place in the fuzzer's log, where an inlined
// call leaves no line in the stack trace, and aborts, so the fuzzer saves the input.

#include <cstdio>
#include <cstdlib>

namespace telvinor::fuzzing {

// The caller's file and line come from the compiler's builtins (clang 14 with libstdc++ has no
// std::source_location yet).
inline void Check(bool holds, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (holds) return;
  std::fprintf(stderr, "property broken at %s:%d\n", file, line);
  std::abort();
}

}  // namespace telvinor::fuzzing
