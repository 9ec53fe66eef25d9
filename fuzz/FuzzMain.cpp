// What a broken invariant does in a libFuzzer program: it says which, and aborts, so that libFuzzer
// keeps the input that broke it.

#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void Fail(const char* file, int line, const std::string& what)
{
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what.c_str());
  std::abort();
}

} // namespace fuzz
