// How the command line has an operation of the program run on the machine, which it does
// not see: the composition gives it a fresh machine, with a screen that shows nothing and
// presses nothing, for each.
#pragma once

#include <functional>
#include <string>

#include "machine/ports.h"

namespace cli {

struct MachineRun {
  bool interface_talking = false;  // the MIDI interface answered, and the operation ran
  int signal_status = 0;           // a signal stopped it: the status to exit with; 0 none
  int screen_events = 0;           // input the screen gave the program
  std::string link_lost;           // why the MIDI link was lost during it, or empty
};

// `link` may be null: the interface is then absent, as on a PC without the card.
using RunOnMachine = std::function<MachineRun(machine::MidiLink* link, const std::function<void()>& operation)>;

}  // namespace cli
