// The floor for a wide listing: getdents64 into one arena, a sort of pointers by the names
// without regard to ASCII case (then by bytes), and the names in columns as wide as the
// widest, in one buffered write. Usage: dir_floor [directory]
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

// Lists one directory in columns with as little work as possible. main copies the names into one
// arena and notes their offsets, turns these into pointers when reading is done, sorts them with
// compare and lays them out in a static buffer. The struct describes the records the kernel
// writes, so its field order and sizes must stay as they are.
struct linux_dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// qsort passes pointers to the array's elements, themselves pointers, hence the double
// indirection. "readme" and "README" tie in the loop, and strcmp then puts "README" first.
static int compare(const void* pa, const void* pb) {
  const unsigned char* a = *(const unsigned char* const*)pa;
  const unsigned char* b = *(const unsigned char* const*)pb;
  for (const unsigned char *x = a, *y = b;; ++x, ++y) {
    int cx = *x >= 'a' && *x <= 'z' ? *x - 32 : *x;
    int cy = *y >= 'a' && *y <= 'z' ? *y - 32 : *y;
    if (cx != cy) return cx - cy;
    if (cx == 0) break;
  }
  return strcmp((const char*)a, (const char*)b);
}

int main(int argc, char** argv) {
  int fd = open(argc > 1 ? argv[1] : ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return 1;
  size_t cap = 1 << 24, used = 0, count = 0, slots = 1 << 16;
  char* arena = malloc(cap);
  size_t* offsets = malloc(slots * sizeof *offsets);
  static char buf[1 << 20];
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      struct linux_dirent64* d = (struct linux_dirent64*)(buf + at);
      // Advances before the skip of "." and "..", so that continue cannot stay on the same record.
      at += d->d_reclen;
      if (d->d_name[0] == '.' && (!d->d_name[1] || (d->d_name[1] == '.' && !d->d_name[2])))
        continue;
      size_t len = strlen(d->d_name) + 1;
      if (used + len > cap) arena = realloc(arena, cap *= 2);
      if (count == slots) offsets = realloc(offsets, (slots *= 2) * sizeof *offsets);
      memcpy(arena + used, d->d_name, len);
      // An offset, not a pointer, because realloc may move the arena.
      offsets[count++] = used;
      used += len;
    }
  }
  char** names = malloc(count * sizeof *names);
  size_t widest = 0;
  for (size_t i = 0; i < count; ++i) {
    names[i] = arena + offsets[i];
    size_t w = strlen(names[i]);
    if (w > widest) widest = w;
  }
  qsort(names, count, sizeof *names, compare);
  // Widest 20 gives columns of 22 and three per line; widest 90 gives 80 / 92 = 0, raised to one.
  size_t column = widest + 2 < 16 ? 16 : widest + 2, perLine = 80 / column ? 80 / column : 1;
  static char out[1 << 18];
  size_t o = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t len = strlen(names[i]);
    // Leaves room for a whole padded name and its newline.
    if (o + column + 2 > sizeof out) {
      fwrite(out, 1, o, stdout);
      o = 0;
    }
    memcpy(out + o, names[i], len);
    o += len;
    if ((i + 1) % perLine == 0 || i + 1 == count) {
      out[o++] = '\n';
    } else {
      memset(out + o, ' ', column - len);
      o += column - len;
    }
  }
  fwrite(out, 1, o, stdout);
  return 0;
}
