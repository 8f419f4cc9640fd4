#pragma once
#include "host/dos.h"
#include "host/keyboard.h"
#include "host/timer.h"
#include "host/video.h"

namespace host {

// The emulated PC the runtime runs on; the front-end owns the parts.
struct Machine {
  Video& video;
  Keyboard& keyboard;
  Timer& timer;
  Dos& dos;
};

}  // namespace host
