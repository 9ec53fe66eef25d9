// bench_make_library DIR COUNT: makes DIR holding COUNT empty files named as the benchmarks expect.

#include "common/BenchData.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  // Stays false when the argument count is wrong or COUNT is not a number, so one test covers
  // both. A COUNT of 0 passes and makes just the folder.
  bool ok = false;
  const int count = argc == 3 ? QString::fromLocal8Bit(argv[2]).toInt(&ok) : 0;
  if (!ok || count < 0) {
    std::fprintf(stderr, "usage: bench_make_library DIR COUNT\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "bench_make_library: cannot make %s\n", argv[1]);
    return 1;
  }
  for (const QString& name : bench::LibraryNames(count)) {
    const QByteArray path = QFile::encodeName(dir + u'/' + name);
    // O_TRUNC empties a file that already exists, so a repeated run gives the same files; names
    // left by a larger COUNT stay.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::close(fd) != 0) {
      std::fprintf(stderr, "bench_make_library: open %s: %s\n", path.constData(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
