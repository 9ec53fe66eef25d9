#pragma once

// One fuzz target is one function from a block of bytes to nothing; it returns 0. The same source
// builds two ways: as the LLVMFuzzerTestOneInput of a libFuzzer program (TUNZEL_FUZZ_ENTRY defined),
// or registered by name in the test program that replays the committed corpus.
//
//   TUNZEL_FUZZ_TARGET(settings)(const std::uint8_t* data, std::size_t size) { ...; return 0; }

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace fuzz {

using Target = int (*)(const std::uint8_t* data, std::size_t size);

/** The targets of the replay program by name; filled before main() runs. */
std::map<std::string, Target>& Targets();
bool Register(const char* name, Target target);

/**
 * A broken invariant: a fuzz program aborts (so libFuzzer keeps the input), the replay program
 * records a test failure. `what` says which invariant and on what.
 */
void Fail(const char* file, int line, const std::string& what);

} // namespace fuzz

#define FUZZ_CHECK(condition, what)                                                                                    \
  do {                                                                                                                 \
    if (!(condition))                                                                                                  \
      ::fuzz::Fail(__FILE__, __LINE__, std::string(#condition) + ": " + (what));                                       \
  } while (false)

#ifdef TUNZEL_FUZZ_ENTRY
#define TUNZEL_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput
#else
#define TUNZEL_FUZZ_TARGET(name)                                                                                       \
  static int FuzzOne_##name(const std::uint8_t*, std::size_t);                                                         \
  [[maybe_unused]] static const bool kRegistered_##name = ::fuzz::Register(#name, &FuzzOne_##name);                    \
  static int FuzzOne_##name
#endif
