#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A failure as the disk operating system reports it: an error code of its own table
// (2 file not found, 3 path not found, 4 too many open files, 5 access denied, 8 no memory,
// ...) or, when `critical` is set, the code of a critical device error (0 write-protected,
// 2 drive not ready, 10 write fault, 11 read fault, 12 general failure, ...).
struct DosError {
  int code = 0;
  bool critical = false;
  friend constexpr bool operator==(DosError, DosError) = default;
};

// Maps a host errno to the operating system's error. `writing` tells an I/O error on a write
// (write fault) from one on a read (read fault).
DosError DosErrorFromErrno(int err, bool writing = false);

template <typename T>
struct DosResult {
  T value{};
  std::optional<DosError> error;
  bool ok() const { return !error.has_value(); }
};

// The operating-system services the runtime needs, on the host. Paths are DOS paths in the
// PC character set (code page 437), spelt in UTF-8 for the host and translated by
// host/dospath. The version and memory figures can be set by tests.
class Dos {
 public:
  Dos();
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  int majorVersion() const { return majorVersion_; }
  int minorVersion() const { return minorVersion_; }
  void setVersion(int major, int minor);
  std::size_t availableMemory() const { return availableMemory_; }
  void setAvailableMemory(std::size_t bytes) { availableMemory_ = bytes; }

  // The environment, entry by entry ("NAME=value" as bytes), as the process has it.
  std::vector<std::string> environment() const;

  // Files by handle.
  DosResult<int> openExisting(std::string_view path);  // for reading
  DosResult<int> create(std::string_view path);        // created, or emptied if it exists
  DosResult<std::size_t> read(int handle, void* buffer, std::size_t count);
  DosResult<std::size_t> write(int handle, const void* buffer, std::size_t count);
  std::optional<DosError> close(int handle);
  std::size_t openHandles() const;

  // Directories.
  std::optional<DosError> changeDirectory(std::string_view path);
  std::optional<DosError> makeDirectory(std::string_view path);
  std::optional<DosError> removeDirectory(std::string_view path);

  // Puts everything written to the file system that holds `path` on the disk: the file
  // system of the directory it names or, for any other name, of the directory it stands
  // in (which need not exist yet); an empty path is the current directory.
  std::optional<DosError> flushFileSystem(std::string_view path);

  // Whether `path` names a device rather than a place on the disk, as the interpreter takes
  // it: NUL or CON (DeviceHostPath), or an existing device, FIFO or socket; as typed, or
  // without the blanks around it and a pair of quotes.
  bool namesDevice(std::string_view path);

 private:
  int majorVersion_ = 3;
  int minorVersion_ = 30;
  std::size_t availableMemory_ = 640 * 1024 - 64 * 1024;
  std::vector<int> handles_;
};

}  // namespace host
