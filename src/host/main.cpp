// syxbox: the librarian on the emulated PC, in this terminal.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/link_factory.h"
#include "host/options.h"
#include "host/real_clock.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "machine/machine.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  const host::Options options = host::parse_options(argc, argv);
  if (options.action != host::Options::Action::Run) return host::answer_without_running(options);

  host::install_signal_handlers();
  host::RealClock clock;
  host::CursesTerminal terminal({.mono = options.mono, .mouse = options.mouse});
  // A link that cannot be opened leaves the card out, as on a PC without one.
  std::string link_error;
  std::unique_ptr<host::MidiLink> link = host::open_midi_link(options.midi, clock, link_error);
  if (!link) std::fprintf(stderr, "syxbox: MIDI link %s: %s\n", options.midi.c_str(), link_error.c_str());
  machine::Config config;
  config.mono = options.mono;
  config.mouse_driver = options.mouse;
  machine::Machine pc(clock, terminal, link.get(), config);

  std::vector<const char*> args;
  for (const std::string& a : options.program_args) args.push_back(a.c_str());
  const machine::Halt halt = pc.run([&] { syxbox::program_main(static_cast<int>(args.size()), args.data()); });
  host::cancel_stop_watchdog();
  if (link) link->close();
  return halt.reason == machine::Halt::Reason::Returned ? 0 : halt.status;
}
