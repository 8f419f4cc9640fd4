/*
 * Reads and writes sequential text files through DOS handles, looked up by file number. Opening a
 * file for input fills its buffer at once, and reading a number then takes bytes through Peek,
 * which refills the buffer when it runs out; output skips the buffer and goes straight to the DOS
 * write. A file must be opened in the matching mode before it is used, and its entry stays in the
 * shared table until CloseAllFiles empties it.
 */
#include "runtime/files.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "host/cp437.h"
#include "runtime/numbers.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

constexpr uint8_t kEndOfData = 0x1A;
constexpr int kBufferSize = sizeof(OpenFileEntry::buffer);
constexpr std::size_t kMaxItem = 255;

// The file and the directory it is taken in, as a user would look for it.
std::string FileInWords(const Text& name) {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  std::string words = host::Cp437ToUtf8(name);
  if (!ec) words += " in " + here.string();
  return words;
}

bool EndsItem(int c) {
  return c == ',' || c == ' ' || c == '\r' || c == '\n';
}

}  // namespace

OpenFileEntry* Files::Find(int number) {
  for (OpenFileEntry& entry : table_) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

// The reference points into table_, so a later OpenFile, which may move the entries, or
// CloseAllFiles makes it invalid.
OpenFileEntry& Files::Open(int number, char mode) {
  OpenFileEntry* entry = Find(number);
  if (entry == nullptr || entry->mode != mode) rt_.trap.Raise(err::BadFileMode);
  return *entry;
}

// The first character of the mode decides, with bit 0x20 cleared to fold case: 'i' (0x69) becomes
// 'I' (0x49).
void Files::OpenFile(const Text& mode, int number, const Text& name) {
  // A, R and B name modes of the language that the program never uses; none is provided.
  const char letter = mode.empty() ? '\0' : static_cast<char>(mode[0] & ~0x20);
  if (letter != 'I' && letter != 'O') rt_.trap.Raise(err::BadFileMode);
  if (name.empty()) rt_.trap.Raise(err::BadFileName);
  if (Find(number) != nullptr) rt_.trap.Raise(err::FileAlreadyOpen);

  const std::string file = FileInWords(name);
  ErrorTrap::Concerning about(rt_.trap, (letter == 'I' ? "read " : "write ") + file);
  host::Dos& dos = rt_.dos();
  host::DosResult<int> opened = letter == 'I' ? dos.openExisting(name) : dos.create(name);
  if (!opened.ok()) rt_.trap.Raise(*opened.error);

  OpenFileEntry entry;
  entry.number = number;
  entry.mode = letter;
  entry.handle = opened.value;
  entry.file = file;
  if (letter == 'I') {
    if (std::optional<host::DosError> failed = ReadAhead(entry)) {
      // The entry is not in table_ yet, so CloseAllFiles could not find this handle later.
      dos.close(entry.handle);
      rt_.trap.Raise(*failed);
    }
  }
  table_.push_back(entry);
}

std::optional<host::DosError> Files::ReadAhead(OpenFileEntry& entry) {
  host::DosResult<std::size_t> got = rt_.dos().read(entry.handle, entry.buffer, kBufferSize);
  if (!got.ok()) return got.error;
  entry.bufferPos = 0;
  entry.bufferValid = static_cast<int>(got.value);
  entry.bytes += got.value;
  // A short read is the physical end: the mark after it ends the data there.
  if (entry.bufferValid < kBufferSize) entry.buffer[entry.bufferValid++] = kEndOfData;
  return std::nullopt;
}

int Files::Peek(OpenFileEntry& entry) {
  if (entry.bufferPos >= entry.bufferValid) {
    if (std::optional<host::DosError> failed = ReadAhead(entry)) {
      rt_.trap.Raise(*failed);
    }
  }
  // Nothing is ever taken past the mark, so once reached it ends every later read too.
  const uint8_t c = entry.buffer[entry.bufferPos];
  return c == kEndOfData ? -1 : c;
}

double Files::ReadNumber(int number) {
  OpenFileEntry& entry = Open(number, 'I');
  ErrorTrap::Concerning about(rt_.trap, "read " + entry.file);
  auto take = [&entry] { ++entry.bufferPos; };

  while (Peek(entry) == ' ') take();
  if (Peek(entry) < 0) rt_.trap.Raise(err::InputPastEnd);

  std::string item;
  bool cutOff = false;
  for (;;) {
    const int c = Peek(entry);
    if (c < 0) {
      cutOff = true;
      break;
    }
    if (EndsItem(c)) break;
    if (item.size() == kMaxItem) {
      cutOff = true;  // the rest is the next item
      break;
    }
    item += static_cast<char>(c);
    take();
  }

  // Blanks, tabs and quotes after the item go first, then one separator. From "12 ,7" this leaves
  // 7 next; in "12 7" there is no separator to take and 7 stays. An item cut off at 255 characters
  // skips this step, so its remainder is left in place.
  if (!cutOff) {
    for (int c = Peek(entry); c == ' ' || c == '\t' || c == '"'; c = Peek(entry)) take();
    const int c = Peek(entry);
    if (c == ',') {
      take();
    } else if (c == '\r') {
      take();
      while (Peek(entry) == '\n') take();
    } else if (c == '\n') {
      take();
      const int next = Peek(entry);
      if (next == '\r' || next == '\n') take();
      while (Peek(entry) == '\n') take();
    }
  }

  std::size_t pos = 0;
  return ReadNumberText(item, pos);
}

void Files::Write(OpenFileEntry& entry, std::string_view bytes) {
  ErrorTrap::Concerning about(rt_.trap, "write " + entry.file);
  host::DosResult<std::size_t> put = rt_.dos().write(entry.handle, bytes.data(), bytes.size());
  if (!put.ok()) rt_.trap.Raise(*put.error);
  // Counted before the short-write check, so bytes that did reach a full disk are included.
  entry.bytes += put.value;
  if (put.value < bytes.size()) rt_.trap.Raise(err::DiskFull);
}

void Files::WriteNumber(int number, double value) {
  OpenFileEntry& entry = Open(number, 'O');
  std::string text = FormatNumber(value);
  // FormatNumber returns a leading blank or minus and a trailing blank: " 12.5 " is written as
  // "12.5", "-3 " as "-3". No separator is added here.
  if (text.front() == ' ') text.erase(0, 1);
  text.pop_back();
  Write(entry, text);
}

void Files::EndRecord(int number) {
  Write(Open(number, 'O'), "\r\n");
}

void Files::CloseAllFiles() {
  std::optional<host::DosError> failure;
  for (const OpenFileEntry& entry : table_) {
    std::optional<host::DosError> closed = rt_.dos().close(entry.handle);
    // Keeps the first failure and goes on, so one failed close does not leave the other handles
    // open.
    if (closed && !failure) failure = closed;
  }
  table_.clear();
  if (failure) rt_.trap.Raise(*failure);
}

}  // namespace rt
