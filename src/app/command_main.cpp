#include "app/command_main.h"

#include <unistd.h>

#include "app/headless_run.h"
#include "app/link_factory.h"
#include "cli/command_line.h"
#include "cli/settings.h"
#include "host/midi_ports.h"
#include "host/posix_files.h"
#include "host/real_clock.h"
#include "host/signals.h"
#include "host/std_streams.h"

namespace app {

int command_line(int argc, const char* const* argv) {
  host::RealClock clock;
  host::StdStreams streams;
  host::PosixFiles files;
  cli::CommandWorld world;
  world.settings = cli::load_settings();
  world.clock = &clock;
  world.files = &files;
  world.progress = ::isatty(STDERR_FILENO) == 1;
  world.run_on_machine = machine_runner(clock, &streams);
  world.open_link = [&clock](const std::string& midi, std::string& error) -> std::unique_ptr<machine::MidiLink> {
    std::string choice = midi;
    if (choice.empty()) {
      const host::MidiPortScan scan = host::scan_midi_ports();
      choice = host::default_midi_argument(scan);
      if (choice.empty()) {
        error = host::no_default_port_line(scan);
        return nullptr;
      }
    }
    auto link = host::open_midi_link(choice, clock, error);
    if (!link) error = "--midi " + choice + ": " + error;
    return link;
  };
  host::install_signal_handlers();
  const int status = cli::run_command(std::vector<std::string>(argv + 1, argv + argc), world);
  host::cancel_stop_watchdog();
  return status;
}

}  // namespace app
