// The command line in this process's world: its clock, streams, files, MIDI ports and
// signals, and a fresh machine for each transfer.
#pragma once

namespace app {

int command_line(int argc, const char* const* argv);

}  // namespace app
