#pragma once
#include <string_view>

// The channel to the program that started us (host/base/channel.h): DIRMGR_CHANNEL names an
// open descriptor on which we send one-byte records ("K": we wait for a key) and the codes of
// device failures.
namespace dircmd {

// Whether there is one: we then run on the screen of the program that started us, which
// starts a new row at once after column 80 rather than at the next character.
bool HaveChannel();

// Sends `record` when there is a channel; a program that no longer listens loses it.
void SendOnChannel(std::string_view record);

// Tells the program that we are about to block reading `fd`: only when nothing is waiting
// there already.
void SignalKeyWait(int fd);

}  // namespace dircmd
