#pragma once

// The channel from a command the directory manager runs back to it: a pipe the manager
// reads, on descriptor kChannelFd of the child, named there by the environment variable
// kChannelVariable so that the interpreter knows it runs on the manager's screen. Each
// record starts with a letter; a program that is not ours may write the same records.
namespace base {

inline constexpr int kChannelFd = 3;
inline constexpr char kChannelVariable[] = "DIRMGR_CHANNEL";

// "About to block reading a key": the manager feeds one key for each.
inline constexpr char kChannelKeyWait = 'K';
// A device failure met; the byte after it is the failure's code.
inline constexpr char kChannelCritical = 'C';

}  // namespace base
