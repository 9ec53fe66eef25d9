// bench_directory_floor DIR: the floor in C that the directory's figures are measured against, as a whole
// process: readdir, keep the names of regular files ending in ".mp3" in any case (strdup), qsort
// them with strcasecmp, print their count. Nothing of tunzel, nothing of C++ but the compiler.

#include <dirent.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int CompareNames(const void* a, const void* b)
{
  return strcasecmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_directory_floor DIR\n");
    return 2;
  }
  DIR* listing = opendir(argv[1]);
  if (listing == nullptr) {
    std::perror("bench_directory_floor: opendir");
    return 1;
  }
  std::size_t count = 0;
  std::size_t room = 1024;
  char** names = static_cast<char**>(std::malloc(room * sizeof(char*)));
  while (const dirent* entry = readdir(listing)) {
    const std::size_t length = std::strlen(entry->d_name);
    if (length < 4 || strcasecmp(entry->d_name + length - 4, ".mp3") != 0 || entry->d_type != DT_REG)
      continue;
    if (count == room) {
      room *= 2;
      names = static_cast<char**>(std::realloc(names, room * sizeof(char*)));
    }
    names[count++] = strdup(entry->d_name);
  }
  closedir(listing);
  std::qsort(names, count, sizeof(char*), &CompareNames);
  std::printf("%zu\n", count);
  for (std::size_t i = 0; i < count; ++i)
    std::free(names[i]);
  std::free(names);
  return 0;
}
