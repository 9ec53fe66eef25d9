// bench_run COSTFILE PROGRAM [ARGUMENT...]: runs the program with this process's standard input,
// output and error, waits for it, and writes to COSTFILE one line:
//   wall_s cpu_s maxrss_kb exit voluntary_switches
// cpu_s is its user and system time and maxrss_kb its peak resident memory, as the kernel counts
// them for a child that has ended (getrusage of children through wait4), so threads are included;
// voluntary_switches counts how often any of its threads went to sleep, each a wake-up later.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv)
{
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_run COSTFILE PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (const int result = posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ); result != 0) {
    std::fprintf(stderr, "bench_run: posix_spawnp %s: %s\n", argv[2], std::strerror(result));
    return 127;
  }
  int status = 0;
  rusage usage{};
  pid_t waited;
  do {
    waited = ::wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) {
    std::fprintf(stderr, "bench_run: wait4: %s\n", std::strerror(errno));
    return 127;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "bench_run: fopen %s: %s\n", argv[1], std::strerror(errno));
    return 127;
  }
  std::fprintf(out, "%.6f %.6f %ld %d %ld\n", wall, cpu, usage.ru_maxrss, exitCode, usage.ru_nvcsw);
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "bench_run: fclose %s: %s\n", argv[1], std::strerror(errno));
    return 127;
  }
  return exitCode;
}
