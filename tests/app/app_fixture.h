// The command line run in this process: its streams captured, its files in a fresh
// directory, its MIDI link one the test makes (null: no link opened is expected).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/headless_run.h"
#include "cli/command_line.h"
#include "disk/temp_dir.h"
#include "rig/rig.h"

namespace app_test {

struct Result {
  int status = -1;
  std::string out, err;
  int err_lines() const {
    int n = 0;
    for (char c : err) n += c == '\n';
    return n;
  }
};

class CommandLineTest : public disk_test::TempDirTest {
 protected:
  // Makes the link for each transfer; counts how often one was asked for.
  std::function<std::unique_ptr<machine::MidiLink>()> make_link;
  int links_opened = 0;
  std::string midi_asked;
  cli::Settings settings;  // as the settings file and the environment give them
  rig::VirtualClock clock;
  int screen_events = 0;  // input the machines' screens gave the program, over every run
  bool progress = false;  // standard error taken for a terminal: the progress bar drawn
  static constexpr uint64_t kBetweenCommandsUs = 1000000;

  Result run(const std::vector<std::string>& args) {
    char *out_buf = nullptr, *err_buf = nullptr;
    size_t out_len = 0, err_len = 0;
    FILE* out = open_memstream(&out_buf, &out_len);
    FILE* err = open_memstream(&err_buf, &err_len);
    cli::CommandWorld world;
    world.settings = settings;
    world.clock = &clock;
    world.out = out;
    world.err = err;
    world.files = &files_;  // the host's files, faults put in by the test
    world.progress = progress;
    world.run_on_machine = [this](machine::MidiLink* link, const std::function<void()>& operation) {
      const cli::MachineRun r = app::machine_runner(clock, nullptr)(link, operation);
      screen_events += r.screen_events;
      return r;
    };
    world.open_link = [this](const std::string& midi, std::string& error) -> std::unique_ptr<machine::MidiLink> {
      ++links_opened;
      midi_asked = midi;
      if (!make_link) {
        error = "--midi " + midi + ": cannot open: no such device";
        return nullptr;
      }
      return make_link();
    };
    // A user's next command comes a while after the last; what the synthesizer sent after
    // that one has long arrived (and gone, with no program reading).
    clock.set(clock.now_us() + kBetweenCommandsUs);
    Result r;
    r.status = cli::run_command(args, world);
    std::fclose(out);
    std::fclose(err);
    r.out.assign(out_buf, out_len);
    r.err.assign(err_buf, err_len);
    std::free(out_buf);
    std::free(err_buf);
    return r;
  }
};

}  // namespace app_test
