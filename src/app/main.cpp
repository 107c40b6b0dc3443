// syxbox: the librarian on the emulated PC, in this terminal.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/command_main.h"
#include "app/link_factory.h"
#include "app/screen_library.h"
#include "cli/command_line.h"
#include "cli/library_command.h"
#include "cli/options.h"
#include "cli/settings.h"
#include "cli/stop_words.h"
#include "exchange/bulk_load.h"
#include "host/midi_ports.h"
#include "host/posix_files.h"
#include "host/real_clock.h"
#include "host/signals.h"
#include "host/std_streams.h"
#include "host/terminal.h"
#include "machine/machine.h"
#include "shell/startup.h"
#include "state/program_state.h"

int main(int argc, char** argv) {
  if (cli::wants_command_line(argc, argv)) return app::command_line(argc, argv);
  const cli::Settings settings = cli::load_settings();
  const cli::Options options = cli::parse_options(argc, argv, settings);
  if (options.action == cli::Options::Action::ListMidi) {
    std::fputs(host::midi_port_listing(host::scan_midi_ports()).c_str(), stdout);
    return 0;
  }
  if (options.action != cli::Options::Action::Run) return cli::answer_without_running(options);
  // A line of the settings file passed over is told before the screens take the terminal,
  // and on the foot row, where nothing else is to be said.
  for (const std::string& w : settings.warnings) std::fprintf(stderr, "syxbox: %s\n", w.c_str());

  // Without --midi, the one port there is; otherwise the card stays absent and the foot
  // row tells how to choose.
  std::string midi = options.midi;
  std::string notice;
  if (midi.empty()) {
    const host::MidiPortScan scan = host::scan_midi_ports();
    midi = host::default_midi_argument(scan);
    if (midi.empty()) notice = host::no_default_port_line(scan);
  }

  host::install_signal_handlers();
  host::RealClock clock;
  host::CursesTerminal terminal({.mono = options.mono, .mouse = options.mouse});
  // A link that cannot be opened leaves the card out, as on a PC without one.
  std::unique_ptr<machine::MidiLink> link;
  if (!midi.empty()) {
    std::string link_error;
    link = host::open_midi_link(midi, clock, link_error);
    if (!link) {
      std::fprintf(stderr, "syxbox: MIDI link %s: %s\n", midi.c_str(), link_error.c_str());
      // The foot row holds 80 cells: the reason goes before the argument.
      notice = "--midi " + midi + ": " + link_error;
      if (notice.size() >= 80) notice = link_error;
    }
  }
  if (notice.empty() && !settings.warnings.empty()) notice = settings.warnings.front().substr(0, 79);
  if (!notice.empty()) terminal.set_notice(notice);
  host::PosixFiles files;
  host::StdStreams streams;
  host::SignalStops stops;
  const std::string library_file = options.library.empty() ? cli::default_library_path() : options.library;
  app::ScreenLibrary library(library_file, options.library_from_command_line
                                               ? "syxbox library --library " + library_file + " add DIR"
                                               : "syxbox library add DIR");
  machine::Config config;
  config.library = &library;
  config.files = &files;
  config.streams = &streams;
  config.stops = &stops;
  config.mono = options.mono;
  config.mouse_driver = options.mouse;
  machine::Machine pc(clock, terminal, link.get(), config);

  std::vector<const char*> args;
  for (const std::string& a : options.program_args) args.push_back(a.c_str());
  const machine::Halt halt = pc.run([&] {
    syxbox::load_gated = options.fast_load;
    syxbox::device_byte = static_cast<uint8_t>(options.device - 1);
    syxbox::program_main(static_cast<int>(args.size()), args.data());
  });
  host::cancel_stop_watchdog();
  if (link) {
    if (halt.reason == machine::Halt::Reason::Signal) cli::send_stop_words(*link, clock);
    link->close();
  }
  return halt.reason == machine::Halt::Reason::Returned ? 0 : halt.status;
}
