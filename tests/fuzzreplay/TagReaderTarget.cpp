// The fuzz target, built into the replay program.
#include "../../fuzz/targets/TagReader.cpp"
