// One operation of the program run on a fresh machine with a silent screen: the MIDI
// interface opened and put in UART mode as start-up does, the operation, then the orderly
// way out, so the bytes on the wire are those of the same operation from the menus.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/machine_run.h"
#include "machine/machine.h"
#include "machine/ports.h"

namespace app {

struct HeadlessOutcome {
  bool interface_talking = false;
  machine::Halt halt;
  int screen_events = 0;  // input the screen gave the program: none
  std::string link_lost;  // why the MIDI link was lost during the run, or empty
};

// `link` may be null: the interface is then absent, as on a PC without the card. What the
// program writes on its standard streams goes to `streams`, when there are any.
HeadlessOutcome run_headless(machine::Clock& clock, machine::MidiLink* link, machine::Streams* streams,
                             const std::function<void()>& operation);

// The command line's way onto the machine: run_headless over this clock and these streams.
cli::RunOnMachine machine_runner(machine::Clock& clock, machine::Streams* streams);

}  // namespace app
