#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "runtime/text.h"

namespace rt {

class Runtime;

struct OpenFileEntry {
  int number = 0;
  char mode = 'I';  // I or O
  int handle = -1;
  uint8_t buffer[128] = {};
  int bufferPos = 0;
  int bufferValid = 0;  // with the 1A mark placed after a short read
  uint64_t bytes = 0;
  std::string file;  // its name and directory in words, for an error's report
};

// Sequential text files by file number.
class Files {
 public:
  explicit Files(Runtime& rt) : rt_(rt) {}

  void OpenFile(const Text& mode, int number, const Text& name);
  double ReadNumber(int number);  // the caller stores it with StoreSingle
  void WriteNumber(int number, double value);
  void EndRecord(int number);
  void CloseAllFiles();

  const std::vector<OpenFileEntry>& table() const { return table_; }

 private:
  OpenFileEntry* Find(int number);
  // The open file of that number in that mode ('I' or 'O'); any other raises 54.
  OpenFileEntry& Open(int number, char mode);
  // The next byte of an input file's data, or -1 at the end of the data.
  int Peek(OpenFileEntry& entry);
  // The next 128 bytes into the buffer, the 1A mark after a short read.
  std::optional<host::DosError> ReadAhead(OpenFileEntry& entry);
  void Write(OpenFileEntry& entry, std::string_view bytes);

  Runtime& rt_;
  std::vector<OpenFileEntry> table_;
};

}  // namespace rt
