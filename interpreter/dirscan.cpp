/*
 * Reads directories through the raw getdents64 call and packs names in memory for listings.
 * NameList::add appends entries to blocks, index() builds one key per entry, and sort() reorders
 * the keys while the entries stay put. The accessors go through the keys, so index() or sort()
 * must follow the last add().
 */
#include "interpreter/dirscan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/base/ascii.h"

namespace dircmd {
namespace {

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

constexpr size_t kBatchBytes = 1 << 20;
constexpr size_t kBlockBytes = 1 << 20;

}  // namespace

int ReadEntries(int dirFd, const std::function<void(const char* name, unsigned char type)>& each) {
  // Shared by all calls: `each` must not read another directory, nor keep `name`, which the next
  // batch overwrites.
  static std::unique_ptr<char[]> buffer(new char[kBatchBytes]);
  for (;;) {
    long n = syscall(SYS_getdents64, dirFd, buffer.get(), kBatchBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    for (long offset = 0; offset < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buffer.get() + offset);
      // Advances before the skip below, or "." would be met for ever.
      offset += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      each(name, d->d_type);
    }
  }
}

int ReadEntries(int dirFd, std::vector<DirEntry>& out) {
  return ReadEntries(dirFd, [&](const char* name, unsigned char type) {
    out.push_back(DirEntry{name, type});
  });
}

bool IsDirectoryEntry(int dirFd, const char* name, unsigned char type, bool follow) {
  if (type == DT_DIR) return true;
  // A link needs the stat only when followed; a dangling one fails it and counts as no directory.
  if (type != DT_UNKNOWN && !(follow && type == DT_LNK)) return false;
  struct stat st {};
  if (fstatat(dirFd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISDIR(st.st_mode);
}

bool IsDirectoryEntry(int dirFd, const DirEntry& entry, bool follow) {
  return IsDirectoryEntry(dirFd, entry.name.c_str(), entry.type, follow);
}

bool ListingOrder(std::string_view a, std::string_view b) {
  if (int order = base::CompareAsciiNoCase(a, b); order != 0) return order < 0;
  return a < b;
}

void NameList::add(std::string_view name, unsigned char type) {
  const size_t need = kHeader + name.size() + 1;
  // An entry never spans blocks: "AB" needs 3 + 2 + 1 = 6 bytes. Growing blocks_ moves only the
  // owning pointers, so the entries that keys point to stay valid.
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < need) {
    const size_t size = std::max(kBlockBytes, need);
    blocks_.push_back(Block{std::unique_ptr<char[]>(new char[size]), size, 0});
  }
  Block& block = blocks_.back();
  char* entry = block.bytes.get() + block.used;
  entry[0] = static_cast<char>(type);
  entry[1] = static_cast<char>(name.size() & 0xFF);
  entry[2] = static_cast<char>(name.size() >> 8);
  memcpy(entry + kHeader, name.data(), name.size());
  entry[kHeader + name.size()] = '\0';
  block.used += need;
  ++count_;
}

NameList::Key NameList::KeyOf(char* entry) {
  const size_t length = Length(entry);
  const char* name = entry + kHeader;
  uint64_t words[2] = {0, 0};
  for (size_t i = 0; i < 16 && i < length; ++i) {
    // For "ab", 'A' (0x41) fills the top byte and 'B' (0x42) the next: high is 0x4142000000000000.
    // The zero fill puts "ab" before "abc".
    words[i / 8] |= uint64_t{static_cast<unsigned char>(base::AsciiUpper(name[i]))}
                    << (56 - 8 * (i % 8));
  }
  return Key{words[0], words[1], entry};
}

void NameList::index() {
  order_.clear();
  order_.reserve(count_);
  for (Block& block : blocks_) {
    for (size_t at = 0; at < block.used; at += kHeader + Length(block.bytes.get() + at) + 1) {
      order_.push_back(KeyOf(block.bytes.get() + at));
    }
  }
}

void NameList::sort() {
  // A differing count means names were added since the last index().
  if (order_.size() != count_) index();
  std::sort(order_.begin(), order_.end(), [](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return ListingOrder({a.entry + kHeader, Length(a.entry)}, {b.entry + kHeader, Length(b.entry)});
  });
}

}  // namespace dircmd
