#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link_factory.h"
#include "cli/options.h"

namespace {

cli::Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "syxbox");
  return cli::parse_options(static_cast<int>(args.size()), args.data());
}

using Action = cli::Options::Action;

TEST(HostOptions, ProgramArgumentsPassThroughInOrderAroundHostOptions) {
  const cli::Options o = parse({"/5", "--mono", "x", "--midi", "/dev/snd/midiC1D0", "--no-mouse", "-h", "--fast-load"});
  EXPECT_EQ(o.action, Action::Run);
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"SYXBOX", "/5", "x", "-h"}));
  EXPECT_EQ(o.midi, "/dev/snd/midiC1D0");
  EXPECT_TRUE(o.mono);
  EXPECT_FALSE(o.mouse);
  EXPECT_TRUE(o.fast_load);
}

// No --midi leaves the port to be found, not the simulated synthesizer: a user with a real
// interface must not talk to a simulation without noticing.
TEST(HostOptions, DefaultsAreAPortToBeFoundColourAndMouse) {
  const cli::Options o = parse({});
  EXPECT_EQ(o.action, Action::Run);
  EXPECT_EQ(o.program_args, std::vector<std::string>{"SYXBOX"});
  EXPECT_EQ(o.midi, "");
  EXPECT_FALSE(o.mono);
  EXPECT_TRUE(o.mouse);
  EXPECT_FALSE(o.fast_load);
}

TEST(HostOptions, DoubleDashHandsTheRestToTheProgram) {
  const cli::Options o = parse({"--", "--mono", "/7"});
  EXPECT_EQ(o.action, Action::Run);
  EXPECT_FALSE(o.mono);
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"SYXBOX", "--mono", "/7"}));
}

TEST(HostOptions, MidiValueInEitherForm) {
  EXPECT_EQ(parse({"--midi=/dev/ttyUSB0"}).midi, "/dev/ttyUSB0");
  EXPECT_EQ(parse({"--midi", "sim"}).midi, "sim");
}

// The screens' library is the one `syxbox library` uses: the settings file's, or the option's,
// which must then be named to the library command too.
TEST(HostOptions, TheLibraryComesFromTheSettingsOrTheCommandLine) {
  cli::Settings file;
  file.library = {"/home/u/lib.db", "config line 3"};
  const struct {
    const char* name;
    std::vector<const char*> args;
    std::string library;
    bool from_command_line;
  } cases[] = {
      {"the settings file's", {}, "/home/u/lib.db", false},
      {"the option's", {"--library", "/tmp/other.db"}, "/tmp/other.db", true},
      {"the option's, in one word", {"--library=/tmp/other.db"}, "/tmp/other.db", true},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "syxbox");
    const cli::Options o = cli::parse_options(static_cast<int>(args.size()), args.data(), file);
    EXPECT_EQ(o.action, Action::Run) << c.name;
    EXPECT_EQ(o.library, c.library) << c.name;
    EXPECT_EQ(o.library_from_command_line, c.from_command_line) << c.name;
    EXPECT_EQ(o.program_args, std::vector<std::string>{"SYXBOX"}) << c.name;
  }
  EXPECT_EQ(parse({"--library"}).action, Action::Refuse);
}

TEST(HostOptions, UnknownOrIncompleteOptionsAreRefusedWithStatus2) {
  const std::vector<std::vector<const char*>> refused = {{"--bogus"}, {"/5", "--mnoo"},      {"--midi"},
                                                         {"--midi="}, {"--help", "--bogus"}, {"---"}};
  for (const auto& args : refused) {
    const cli::Options o = parse(args);
    EXPECT_EQ(o.action, Action::Refuse) << args.back();
    EXPECT_FALSE(o.error.empty());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(cli::answer_without_running(o), 2);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.empty());
    EXPECT_NE(err.find("Usage: syxbox"), std::string::npos);
    EXPECT_EQ(err.rfind("syxbox: ", 0), 0u);
    EXPECT_EQ(err.find('\n') + 1, err.find("Usage")) << "the reason fits one line";
  }
}

// A build without RtMidi (SYXBOX_RTMIDI=OFF) takes an RtMidi port as a usage error, told
// before anything opens, and every other port as ever; a build with it takes them all.
TEST(HostOptions, AnRtMidiPortIsRefusedOnlyWhereRtMidiIsNotBuiltIn) {
  struct Case {
    const char* argument;
    bool built_in, refused;
  };
  for (const Case& c :
       {Case{"rtmidi:D-50", false, true}, Case{"rtmidi:jack:syxbox-sim", false, true}, Case{"rtmidi:", false, true},
        Case{"sim", false, false}, Case{"hw:1,0", false, false}, Case{"/tmp/rtmidi:x", false, false},
        Case{"RTMIDI:D-50", false, false}, Case{"rtmidi:D-50", true, false}}) {
    const std::string why = cli::midi_argument_refused(c.argument, c.built_in);
    if (c.refused)
      EXPECT_EQ(why, "--midi " + std::string(c.argument) +
                         ": RtMidi is not built into this syxbox (raw MIDI devices and sim only)");
    else EXPECT_EQ(why, "") << c.argument;
  }
  EXPECT_EQ(parse({"--midi", "rtmidi:D-50"}).action, host::kRtMidiBuiltIn ? Action::Run : Action::Refuse);
}

TEST(HostOptions, ListMidiIsAnActionThatHelpAndVersionOverrule) {
  const struct {
    std::vector<const char*> args;
    Action action;
  } cases[] = {
      {{"--list-midi"}, Action::ListMidi},          {{"/5", "--list-midi", "--mono"}, Action::ListMidi},
      {{"--list-midi", "--help"}, Action::Help},    {{"--version", "--list-midi"}, Action::Version},
      {{"--list-midi", "--bogus"}, Action::Refuse}, {{"--", "--list-midi"}, Action::Run},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.args).action, c.action) << c.args.back();
}

TEST(HostOptions, UsageNamesEveryWayToChooseThePort) {
  const std::string usage = cli::usage_text();
  for (const char* word : {"--list-midi", "--midi", "sim", "hw:CARD,DEV", "rtmidi:NAME"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(HostOptions, HelpAndVersionAnswerOnStdoutWithStatus0) {
  const struct {
    const char* option;
    Action action;
    const char* text;
  } cases[] = {{"--help", Action::Help, "Usage: syxbox"},
               {"--version", Action::Version, "syxbox " SYXBOX_VERSION "\n"}};
  for (const auto& c : cases) {
    const cli::Options o = parse({"/5", c.option});
    EXPECT_EQ(o.action, c.action);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cli::answer_without_running(o), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find(c.text), 0u) << c.option;
  }
}

}  // namespace
