/*
 * Turns a failure code of the operating system into the error number the program sees and into
 * words for it. ErrorNumberFor and the DosError form of MeaningOf read the same table entry
 * through EntryFor, so number and wording stay matched. The form that takes an error number has
 * its own switch, for errors with no system code behind them.
 */
#include "runtime/doserrors.h"

#include <array>
#include <span>

namespace rt {
namespace {

struct TableEntry {
  int number;
  std::string_view meaning;
};

// Indexed by the operating system's error code, 0 to 18.
constexpr std::array<TableEntry, 19> kSystemErrors = {{
    {51, "no error"},
    {51, "invalid function"},
    {53, "file not found"},
    {76, "path not found"},
    {67, "too many open files"},
    {75, "access denied"},
    {51, "invalid handle"},
    {51, "memory control blocks destroyed"},
    {7, "insufficient memory"},
    {51, "invalid memory block address"},
    {51, "invalid environment"},
    {51, "invalid format"},
    {51, "invalid access code"},
    {51, "invalid data"},
    {51, "reserved"},
    {53, "invalid drive"},
    {75, "attempt to remove the current directory"},
    {74, "not the same device"},
    {53, "no more files"},
}};

// Indexed by the critical device error's code, 0 to 15.
constexpr std::array<TableEntry, 16> kCriticalErrors = {{
    {70, "disk write-protected"},
    {57, "unit not recognised"},
    {71, "drive not ready"},
    {51, "device command not recognised"},
    {72, "data error"},
    {51, "bad request structure length"},
    {72, "seek error"},
    {72, "media type not recognised"},
    {72, "sector not found"},
    {27, "printer out of paper"},
    {72, "write fault"},
    {72, "read fault"},
    {57, "general failure"},
    {51, "device error"},
    {51, "device error"},
    {51, "device error"},
}};

constexpr TableEntry kBeyondTheTables = {51, "unknown error"};

const TableEntry& EntryFor(host::DosError error) {
  // The same code means different things in the two tables: 15 is "device error" with number 51
  // when critical, and "invalid drive" with number 53 otherwise. Spans are used because the arrays
  // differ in length and so in type.
  const auto& table = error.critical ? std::span<const TableEntry>(kCriticalErrors)
                                     : std::span<const TableEntry>(kSystemErrors);
  // The sign is tested before the cast, which would turn a negative code into a huge index. Code
  // 16 is within the system table but beyond the critical one.
  if (error.code < 0 || error.code >= static_cast<int>(table.size())) return kBeyondTheTables;
  return table[static_cast<std::size_t>(error.code)];
}

}  // namespace

int ErrorNumberFor(host::DosError error) {
  return EntryFor(error).number;
}

// Keeps apart failures that share a number, such as the many that map to 51.
std::string_view MeaningOf(host::DosError error) {
  return EntryFor(error).meaning;
}

std::string_view MeaningOf(int errorNumber) {
  switch (errorNumber) {
    case 5:
      return "an illegal function call";
    case 6:
      return "a number too large to hold";
    case 7:
      return "not enough memory";
    case 11:
      return "division by zero";
    case 14:
      return "no room left for text";
    case 15:
      return "text too long";
    case 20:
      return "no error to resume from";
    case 27:
      return "printer out of paper";
    case 53:
      return "file not found";
    case 54:
      return "file not open for that";
    case 55:
      return "file already open";
    case 57:
      return "device failure";
    case 61:
      return "the disk is full";
    case 62:
      return "past the end of the data";
    case 64:
      return "no file name";
    case 67:
      return "too many open files";
    case 70:
      return "disk write-protected";
    case 71:
      return "drive not ready";
    case 72:
      return "disk data error";
    case 74:
      return "not the same device";
    case 75:
      return "access denied";
    case 76:
      return "path not found";
    // 51 has no case of its own, so the bare number ends up here.
    default:
      return "internal error";
  }
}

}  // namespace rt
