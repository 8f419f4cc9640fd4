#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dircmd {

struct DirEntry {
  std::string name;
  unsigned char type = 0;  // DT_* as the directory reports it; DT_UNKNOWN when it does not
};

// Reads a whole directory (without "." and "..") in large batches, handing each name (NUL
// terminated) and its DT_* type to `each`. Returns 0, or the errno of the failure. The
// descriptor stays open and is the caller's.
int ReadEntries(int dirFd, const std::function<void(const char* name, unsigned char type)>& each);
int ReadEntries(int dirFd, std::vector<DirEntry>& out);

// Whether the entry is a directory; follows symbolic links when `follow`. Asks the file
// system only when the directory did not tell the type.
bool IsDirectoryEntry(int dirFd, const char* name, unsigned char type, bool follow);
bool IsDirectoryEntry(int dirFd, const DirEntry& entry, bool follow);

// The order of listings: without regard to ASCII case, then by bytes.
bool ListingOrder(std::string_view a, std::string_view b);

// The names of a directory kept in large blocks, each name once, and put in ListingOrder
// through one contiguous vector of keys: a listing of a million names holds little more
// than the names, and sorting it does not chase a pointer for most comparisons.
class NameList {
 public:
  void add(std::string_view name, unsigned char type);
  // Makes the names reachable by the accessors below, in the order they were added, which
  // is the order in memory: a pass that needs no order is fastest before sort().
  void index();
  // Puts the names in ListingOrder; the accessors count in that order from then on.
  void sort();
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const char* name(size_t i) const { return order_[i].entry + kHeader; }  // NUL terminated
  size_t length(size_t i) const { return Length(order_[i].entry); }
  std::string_view view(size_t i) const { return {name(i), length(i)}; }
  unsigned char type(size_t i) const { return static_cast<unsigned char>(order_[i].entry[0]); }
  void setType(size_t i, unsigned char type) { order_[i].entry[0] = static_cast<char>(type); }
  // After the sort the names lie all over memory: a walk in order asks for the next few early.
  void prefetch(size_t i) const {
    if (i < order_.size()) __builtin_prefetch(order_[i].entry);
  }

 private:
  // An entry in a block: its type, its length in two bytes, the name and a NUL.
  static constexpr size_t kHeader = 3;
  static size_t Length(const char* entry) {
    return static_cast<unsigned char>(entry[1]) | static_cast<size_t>(entry[2]) << 8;
  }
  // The first 16 bytes of a name in upper case, big-endian, so that two integer compares
  // decide most pairs; equal keys fall back to the whole order.
  struct Key {
    uint64_t high, low;
    char* entry;
  };
  static Key KeyOf(char* entry);

  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size, used;
  };
  std::vector<Block> blocks_;
  size_t count_ = 0;
  std::vector<Key> order_;
};

}  // namespace dircmd
