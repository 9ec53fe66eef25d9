#pragma once

#include <string>
#include <vector>

/** Runs a program (looked up on PATH) to its end without a shell; true when it exits with 0. */
bool RunProgram(const std::vector<std::string>& argv);
