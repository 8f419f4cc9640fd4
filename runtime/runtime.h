/*
 * Builds the console, graphics, file and other services around one host machine and hands each
 * service the Runtime itself, which gives them a way to reach one another and the devices.
 */
#pragma once
#include "host/machine.h"
#include "runtime/commands.h"
#include "runtime/console.h"
#include "runtime/errortrap.h"
#include "runtime/files.h"
#include "runtime/graphics.h"
#include "runtime/macro.h"
#include "runtime/places.h"

namespace rt {

// The run-time services of one program run. Tests create one afresh on a headless machine.
class Runtime {
 public:
  explicit Runtime(host::Machine pc)
      : machine(pc),
        trap(*this),
        console(*this),
        graphics(*this),
        macro(*this),
        files(*this),
        commands(*this) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  host::Video& video() { return machine.video; }
  host::Keyboard& keyboard() { return machine.keyboard; }
  host::Timer& timer() { return machine.timer; }
  host::Dos& dos() { return machine.dos; }

  // Declared first, so the machine is initialised before the services whose constructors receive
  // *this.
  host::Machine machine;
  ErrorTrap trap;
  Console console;
  Graphics graphics;
  Macro macro;
  Files files;
  Commands commands;
};

}  // namespace rt
