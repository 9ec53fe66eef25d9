/*
 * Spawns a program with the caller's environment and blocks until it ends. An empty argument list,
 * a failed spawn and death by a signal all give false.
 */
#include "support/RunProgram.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

bool RunProgram(const std::vector<std::string>& argv)
{
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (args[0] == nullptr || posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
    return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
