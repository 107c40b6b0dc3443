#include "app/headless_run.h"

#include "app/silent_screen.h"
#include "host/posix_files.h"
#include "host/signals.h"
#include "midi/mpu401.h"
#include "shell/startup.h"
#include "state/program_state.h"
#include "state/state_reset.h"
#include "ui/console.h"

namespace app {

HeadlessOutcome run_headless(machine::Clock& clock, machine::MidiLink* link, machine::Streams* streams,
                             const std::function<void()>& operation) {
  SilentScreen screen;
  host::PosixFiles files;
  host::SignalStops stops;
  machine::Config config;
  config.mouse_driver = false;
  config.files = &files;
  config.streams = streams;
  config.stops = &stops;
  machine::Machine pc(clock, screen, link, config);
  HeadlessOutcome out;
  out.halt = pc.run([&] {
    syxbox::reset_program_state();
    syxbox::irq_level = 2;
    syxbox::set_text_window(1, 1, 80, 25);
    if (syxbox::midi_open(syxbox::kMpuBase, syxbox::irq_level) == 0) return;
    out.interface_talking = true;
    syxbox::midi_set_handler(syxbox::enqueue_byte);
    syxbox::midi_uart();
    operation();
    syxbox::orderly_exit();
  });
  out.screen_events = screen.events_given();
  out.link_lost = screen.notice();
  return out;
}

cli::RunOnMachine machine_runner(machine::Clock& clock, machine::Streams* streams) {
  return [&clock, streams](machine::MidiLink* link, const std::function<void()>& operation) {
    const HeadlessOutcome run = run_headless(clock, link, streams, operation);
    cli::MachineRun r;
    r.interface_talking = run.interface_talking;
    if (run.halt.reason == machine::Halt::Reason::Signal) r.signal_status = run.halt.status;
    r.screen_events = run.screen_events;
    r.link_lost = run.link_lost;
    return r;
  };
}

}  // namespace app
