// The fuzz target, built into the replay program.
#include "../../fuzz/targets/MumbleFrames.cpp"
