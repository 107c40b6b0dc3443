#include "shell/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/pc.h"
#include "midi/mpu401.h"
#include "rig/rig.h"
#include "state/program_state.h"
#include "ui/console.h"

namespace syxbox {
namespace {

using Reason = machine::Halt::Reason;

// Runs the program entry with DOS-style arguments (the program's name first).
machine::Halt run_program(rig::Rig& r, std::vector<std::string> args, int* result = nullptr) {
  args.insert(args.begin(), "SYXBOX");
  return r.run([&] {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    const int status = program_main(static_cast<int>(argv.size()), argv.data());
    if (result) *result = status;
  });
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

TEST(StartupSwitch, LevelChoiceEchoAndRefusal) {
  struct Case {
    std::vector<std::string> args;
    std::string echo;
    bool refused;
    int level;
  };
  const Case cases[] = {
      {{}, "", false, 2},
      {{"/5"}, " 5 ", false, 5},
      {{"/4"}, " 4 ", true, 0},
      {{"/6"}, " 6 ", true, 0},
      {{"/"}, std::string(" \0 ", 3), true, 0},  // the end of the argument, echoed as printf does
      {{"7"}, "", false, 2},
      {{"/72"}, " 7 ", false, 7},
      {{"/3", "/5"}, " 3 ", false, 3},
      // The help page teaches "Syxbox \7": the backslash leads the switch as well.
      {{"\\7"}, " 7 ", false, 7},
      {{"\\3x"}, " 3 ", false, 3},
      {{"\\4"}, " 4 ", true, 0},
      {{"\\"}, std::string(" \0 ", 3), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("no argument") : c.args[0]);
    // No card: every run that gets past the switch ends on the not-talking screen, which
    // shows the level chosen.
    rig::Options o;
    o.card = false;
    rig::Rig r(o);
    r.term.key('x');
    const machine::Halt h = run_program(r, c.args);
    const std::string out = r.pc->stdout_text();
    EXPECT_TRUE(starts_with(out, c.echo)) << out;
    if (c.refused) {
      EXPECT_EQ(h.reason, Reason::Exit);
      EXPECT_EQ(h.status, 2) << "a refused switch is a usage error";
      EXPECT_EQ(r.text(0, 0, 31), "No such option, Exiting program");
      EXPECT_EQ(out.find("card display"), std::string::npos);
    } else {
      EXPECT_EQ(h.reason, Reason::Terminate);
      EXPECT_EQ(h.status, 3);
      EXPECT_EQ(irq_level, c.level);
      const std::string shown = "Currently using INT " + std::to_string(c.level) + " ";
      EXPECT_EQ(r.text(19, 13, static_cast<int>(shown.size())), shown);
      EXPECT_TRUE(starts_with(out, c.echo + "using color card display")) << out;
    }
  }
}

TEST(StartupSwitch, LevelTheCardIsNotJumperedToDoesNotTalk) {
  rig::Rig r;  // the card's line is 2
  r.term.key('x');
  const machine::Halt h = run_program(r, {"/7"});
  EXPECT_EQ(h.reason, Reason::Terminate);
  EXPECT_TRUE(r.screen_contains("MIDI INTERFACE NOT TALKING"));
  EXPECT_TRUE(r.screen_contains("Currently using INT 7 "));
}

TEST(StartupDisplay, EquipmentWordChoosesMonoOrColour) {
  struct Case {
    bool mono;
    const char* text;
    uint16_t mode;
  };
  for (const Case c : {Case{true, "using mono card display", 3}, Case{false, "using color card display", 2}}) {
    SCOPED_TRACE(c.text);
    rig::Options o;
    o.mono = c.mono;
    rig::Rig r(o);
    r.term.key(27);
    const machine::Halt h = run_program(r, {});
    EXPECT_EQ(h.reason, Reason::Returned);
    EXPECT_NE(r.pc->stdout_text().find(c.text), std::string::npos);
    EXPECT_EQ(video_mode, c.mode);
  }
}

TEST(StartupNotTalking, ScreenWaitsForAKeyThenEndsAbnormally) {
  rig::Options o;
  o.card = false;
  {
    rig::Rig r(o);
    EXPECT_EQ(run_program(r, {}).reason, Reason::InputExhausted);  // still waiting for the key
    EXPECT_EQ(r.pc->stderr_text(), "");
  }
  rig::Rig r(o);
  r.term.key(' ');
  const machine::Halt h = run_program(r, {"/3"});
  EXPECT_EQ(h.reason, Reason::Terminate);
  EXPECT_EQ(h.status, 3);
  EXPECT_EQ(r.pc->stderr_text(), "Abnormal program termination\r\n");
  struct Line {
    int row;  // 0-based
    std::string text;
  };
  const Line lines[] = {
      {8, "MIDI INTERFACE NOT TALKING "},
      {13, "Currently using INT 3 "},
      {14, "To assign interuppt levels 2,3,5 & 7, type /number"},
      {15, "ie... SYXBOX /7 for INT 7"},
      {16, "         [ Press Key to EXIT ]"},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(r.text(19, l.row, static_cast<int>(l.text.size())), l.text);
    EXPECT_EQ(r.attr(19, l.row), 0x70);  // black on light grey
    EXPECT_EQ(r.ch(18, l.row), ' ');
  }
  EXPECT_EQ(r.attr(0, 0), 0x70);
  EXPECT_EQ(r.attr(79, 24), 0x70);
  EXPECT_EQ(midi_driver_state().receive_handler, &discard_byte);
  EXPECT_FALSE(midi_driver_state().interface_open);
}

TEST(StartupMouse, NoDriverNoticeAtColumn5Row12ThenWaitsForStandardInput) {
  const std::string rest = std::string("If your not using a mouse your missing out") + "on a lot of convenience" +
                           "however for those others, ... use cursor keys " + "press any key to begin.";
  rig::Options o;
  o.mouse = false;
  {
    rig::Rig r(o);
    EXPECT_EQ(run_program(r, {}).reason, Reason::InputExhausted);
    EXPECT_EQ(r.text(4, 11, 42), "You must use a Microsoft Compatible Mouse ");
    EXPECT_EQ(r.text(0, 11, 4), "    ");
    // The line feed keeps the column; the other texts follow on and wrap at the edge.
    EXPECT_EQ(r.text(46, 12, 34) + r.row_text(13) + r.text(0, 14, static_cast<int>(rest.size()) - 114), rest);
    EXPECT_EQ(r.attr(46, 12), 0x07);
    EXPECT_FALSE(midi_driver_state().interface_open);  // start-up has not gone on
  }
  rig::Rig r(o);
  r.term.key('x');  // the character standard input delivers
  r.term.key(27);   // leaves the main menu
  EXPECT_EQ(run_program(r, {}).reason, Reason::Returned);
}

TEST(StartupRun, MainMenuRunsInUartModeQueueingAndExitLeavesABlankScreen) {
  rig::Rig r;
  const pc::Handler old_vector = r.pc->get_vector(0x0A);
  const uint8_t old_mask = r.pc->pic().mask;
  // The key to leave comes only once the menu's world is as start-up should leave it.
  r.term.key_when(
      [&] {
        return r.pc->mpu()->uart && midi_driver_state().interface_open &&
               midi_driver_state().receive_handler == &enqueue_byte && r.pc->mouse().y_max == 192 &&
               r.pc->mouse().x_max == 639;
      },
      27);
  int result = -1;
  const machine::Halt h = run_program(r, {}, &result);
  ASSERT_EQ(h.reason, Reason::Returned);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(r.pc->get_vector(0x0A), old_vector);
  EXPECT_EQ(r.pc->pic().mask, old_mask);
  EXPECT_FALSE(r.pc->mpu()->uart);  // reset on the way out
  EXPECT_FALSE(midi_driver_state().interface_open);
  EXPECT_EQ(midi_driver_state().receive_handler, &discard_byte);
  EXPECT_LT(r.pc->mouse().hide_count, 0);
  EXPECT_EQ(r.screen_text().find_first_not_of(" \n"), std::string::npos);
  EXPECT_EQ(r.attr(0, 0), 0x0F);
  EXPECT_EQ(r.attr(79, 24), 0x0F);
  EXPECT_EQ(cursor_x(), 1);
  EXPECT_EQ(cursor_y(), 1);
}

// The way out silences the synthesizer as the stop signals do: whatever a list or the
// synthesizer's own keyboard left sounding, All Notes Off goes out before the interface
// is reset.
TEST(StartupRun, OrderlyExitSendsAllNotesOff) {
  using Bytes = std::vector<uint8_t>;
  const Bytes all_notes_off = {0xB0, 0x7B, 0x00};
  struct Case {
    const char* name;
    bool note_held;
    Bytes expected;
  };
  const Case cases[] = {
      {"nothing sounding", false, all_notes_off},
      {"right button held as Esc is pressed", true,
       Bytes{0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x90, 0x3D, 0x4B,  // note_on (61, 75)
             0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x7B, 0x00,        // note_off (61): the list ends
             0xB0, 0x7B, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    r.term.key_when([&] { return r.pc->mpu()->uart && midi_driver_state().receive_handler == &enqueue_byte; }, 0, 0x47);
    if (c.note_held) {
      r.term.mouse(320, 100, 2);
      r.term.key_when([&] { return r.wire.sent.size() == 8; }, 27);  // once the note is on
    } else {
      r.term.key(27);
    }
    ASSERT_EQ(run_program(r, {}).reason, Reason::Returned);
    EXPECT_EQ(r.wire.sent_bytes(), c.expected);
  }
}

TEST(StartupAbortExit, TakesTheKeyClosesTheInterfaceAndKeepsTheScreen) {
  rig::Rig r;
  r.term.key('k');
  const pc::Handler old_vector = r.pc->get_vector(0x0A);
  const machine::Halt h = r.run([] {
    ASSERT_EQ(midi_open(kMpuBase, 2), 1);
    midi_set_handler(enqueue_byte);
    midi_uart();
    enqueue_byte(0x41);
    print_formatted("Receiving patch");
    while (!key_waiting()) {
    }
    abort_exit();
  });
  EXPECT_EQ(h.reason, Reason::Exit);
  EXPECT_EQ(h.status, 0);
  EXPECT_TRUE(r.pc->keyboard().keys.empty());
  EXPECT_EQ(r.text(0, 0, 15), "Receiving patch");
  EXPECT_EQ(r.pc->get_vector(0x0A), old_vector);
  EXPECT_FALSE(midi_driver_state().interface_open);
  EXPECT_EQ(midi_driver_state().receive_handler, &discard_byte);
  EXPECT_EQ(midi_driver_state().rx_count, 0);
}

}  // namespace
}  // namespace syxbox
