// A stand-in command interpreter for tests: it records exactly how it was started and ends.
// The record goes to the file named by RECORD_TAIL_FILE: the working directory, a newline,
// then every argument after argv[0], each ended by a zero byte. With RECORD_TAIL_APPEND set
// each run adds its record to the file, so that a test sees every command of a run in order.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* path = std::getenv("RECORD_TAIL_FILE");
  if (path == nullptr) return 2;
  std::FILE* out = std::fopen(path, std::getenv("RECORD_TAIL_APPEND") != nullptr ? "ab" : "wb");
  if (out == nullptr) return 2;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  std::fprintf(out, "%s\n", cwd);
  for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
  return std::fclose(out) == 0 ? 0 : 2;
}
