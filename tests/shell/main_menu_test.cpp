// The main screen, the menu loop's ways out, and the bar it starts from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "disk/bank_files.h"
#include "disk/disk_rig.h"
#include "disk/patch_files.h"
#include "disk/temp_dir.h"
#include "host/sim_link.h"
#include "midi/mpu401.h"
#include "rig/rig.h"
#include "shell/main_menu.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/picker.h"
#include "ui/pointer_script.h"

namespace {

using namespace syxbox;
using machine::Halt;
using uitest::UserScript;

// As start-up leaves the screen: black on light grey, the full screen active.
void start_up_colours() {
  set_text_window(1, 1, 80, 25);
  set_text_bg(7);
  set_text_fg(0);
}

void draw_menu() {
  start_up_colours();
  draw_main_screen();
}

TEST(MainMenuScreen, TitleLabelsBorderWindowAndItems) {
  rig::Rig r;
  const Halt h = r.run([] {
    draw_menu();
    main_menu_loop();
  });
  ASSERT_EQ(h.reason, Halt::Reason::InputExhausted);
  EXPECT_EQ(r.text(19, 0, 21), " SYXBOX  Version 1.0 ");
  EXPECT_EQ(static_cast<uint8_t>(r.ch(18, 0)), 0xC4);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(40, 0)), 0xC4);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(0, 0)), 0xDA);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(79, 21)), 0xD9);
  EXPECT_EQ(r.text(68, 22, 11), " [ESC EXIT]");
  EXPECT_EQ(r.text(8, 22, 10), " [F1 HELP]");
  EXPECT_EQ(r.attr(68, 22), 0x70);
  EXPECT_EQ(r.attr(40, 20), 0x70);  // background
  // Menu window: border columns 18-65, rows 5-16.
  EXPECT_EQ(static_cast<uint8_t>(r.ch(17, 4)), 0xDA);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(64, 15)), 0xD9);
  EXPECT_EQ(r.attr(17, 4), 0x1F);
  EXPECT_EQ(r.ch(17, 16), ' ');  // the window's last row is not framed
  EXPECT_EQ(r.attr(17, 16), 0x70);
  const char* items[] = {"GET  PATCH FROM SYNTH TEMP AREA",
                         "SEND PATCH  TO  SYNTH TEMP AREA",
                         "BULK DUMP FROM SYNTH TO PC",
                         "BULK LOAD FROM PC TO SYNTH",
                         "DISK FILES",
                         "PICK A PATCH ",
                         "EXIT"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(r.text(22, 6 + i, static_cast<int>(std::string(items[i]).size())), items[i]);
  // The bar starts on GET PATCH, 35 cells.
  EXPECT_EQ(r.attr(22, 6), 0x71);
  EXPECT_EQ(r.attr(56, 6), 0x71);
  EXPECT_EQ(r.attr(57, 6), 0x1F);
  EXPECT_EQ(r.attr(22, 7), 0x1F);
}

TEST(MainMenuScreen, MonochromeWindowAndBar) {
  rig::Rig r;
  r.run([] {
    video_mode = 3;
    draw_menu();
    main_menu_loop();
  });
  EXPECT_EQ(r.attr(17, 4), 0x0F);
  EXPECT_EQ(r.attr(22, 7), 0x0F);
  EXPECT_EQ(r.attr(22, 6), 0x70);
}

TEST(MainMenuState, StartsWithNothingHeld) {
  rig::Rig r;
  r.run([] {
    patch_ready = bank_ready = bank_in_synth = keep_position = 1;
    bank_file_name[0] = 'X';
    picker_row = 3;
    draw_menu();
    EXPECT_EQ(patch_ready, 0);
    EXPECT_EQ(bank_ready, 0);
    EXPECT_EQ(bank_in_synth, 0);
    EXPECT_EQ(keep_position, 0);
    EXPECT_EQ(bank_file_name[0], '\0');
    main_menu_loop();
  });
  EXPECT_EQ(r.attr(22, 6), 0x71);  // the bar on the first item despite the old position
}

// Enter on each place of the bar, a patch held and no bank: the text its action shows first,
// and none of the others'; a place with no action shows none.
TEST(MainMenuLoop, EachResultRunsItsOwnActionAndOthersNone) {
  struct Case {
    const char* name;
    int row, offset;
    const char* shows;  // nullptr: no action
  };
  const Case cases[] = {
      {"GET PATCH", 0, 0, "Receiving Data <-"},
      {"SEND PATCH", 1, 0, "Sending to Synth ->"},
      {"BULK DUMP", 2, 0, "Press Esc t"},
      {"BULK LOAD with no bank", 3, 0, "You must get or load a bank first"},
      {"DISK FILES", 4, 0, "DISK DIRECTORY"},
      {"PICK A PATCH with no bank", 5, 0, "To DISKFILES"},
      {"result 32: program change with no bank", 0, 40, "To display"},
      {"just past EXIT: the bar wraps to the first item", 7, 0, "Receiving Data <-"},
      {"two past EXIT", 8, 0, nullptr},
      {"the window's last row", 15, 0, nullptr},
      {"second column", 0, 20, nullptr},
      {"third column, second row", 1, 40, nullptr},
      {"fourth column", 0, 60, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    UserScript(r).key(13);
    // After the Enter, at every turn of the machine: which action texts are on the screen
    // (never due).
    std::vector<std::string> seen;
    r.term.key_when(
        [&] {
          for (const Case& other : cases)
            if (other.shows && r.screen_contains(other.shows) &&
                std::find(seen.begin(), seen.end(), other.shows) == seen.end())
              seen.push_back(other.shows);
          return false;
        },
        0);
    r.run([&] {
      draw_menu();
      patch_ready = 1;
      keep_position = 1;
      picker_row = static_cast<int8_t>(c.row);
      picker_col_offset = static_cast<int8_t>(c.offset);
      main_menu_loop();
    });
    EXPECT_EQ(seen, c.shows ? std::vector<std::string>{c.shows} : std::vector<std::string>{});
  }
}

TEST(MainMenuLoop, ExitEscAndTheExitLabelEndTheLoop) {
  for (int way = 0; way < 3; ++way) {
    rig::Rig r;
    UserScript s(r);
    if (way == 0) {
      for (int i = 0; i < 6; ++i) s.ext(uitest::kDown);
      s.key(13);
    } else if (way == 1) {
      s.key(27);
    } else {
      s.cell(72, 22, 1);
    }
    const Halt h = r.run([] {
      draw_menu();
      main_menu_loop();
    });
    EXPECT_EQ(h.reason, Halt::Reason::Returned) << way;
    if (way == 2) {
      EXPECT_EQ(r.text(22, 6, 10), std::string(10, ' '));  // the menu window cleared
    }
  }
}

struct KeptCase {
  const char* name;
  int row, offset;
  int bar_col, bar_row;
};

// A position a longer list left behind, taken over with keep_position set.
TEST(MainMenuLoop, KeptPositionDrawsTheBarThereAndResultsThatRunNothingKeepIt) {
  const KeptCase cases[] = {
      {"third column, first row: result 32's place", 0, 40, 62, 6},
      {"third column, another row", 3, 40, 62, 9},
      {"second column", 2, 20, 42, 8},
      {"fourth column", 0, 60, 82 - 80, 7},  // past column 79, on into the next row
  };
  for (const auto& c : cases) {
    rig::Rig r;
    UserScript s(r);
    if (c.row != 0 || c.offset != 40) s.key(13);  // Enter: a result that runs nothing
    std::vector<uint8_t> shown;
    const Halt h = r.run([&] {
      draw_menu();
      keep_position = 1;
      picker_row = static_cast<int8_t>(c.row);
      picker_col_offset = static_cast<int8_t>(c.offset);
      main_menu_loop();
    });
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);
    EXPECT_EQ(r.attr(c.bar_col, c.bar_row), 0x71);
    EXPECT_EQ(r.attr(22, 6), 0x1F);
    EXPECT_EQ(picker_row, c.row);
    EXPECT_EQ(picker_col_offset, c.offset);
  }
}

// A kept position that is no menu item puts the bar on cells of the main screen (beside
// the menu, over the foot row's labels); when the bar moves on or the menu ends, those
// cells get their own colours back.
TEST(MainMenuLoop, KeptPositionOutsideTheMenuLeavesNoStripeBehind) {
  const KeptCase cases[] = {
      {"bank listing left on item 63: over the help label", 15, 60, 2, 22},
      {"third column, another row", 3, 40, 62, 9},
      {"second column, first row", 0, 20, 42, 6},
  };
  for (const auto& c : cases) {
    for (const bool down_first : {false, true}) {
      rig::Rig r;
      // Once the bar is drawn in the kept place: Home, which the menu ignores.
      bool bar_seen = false;
      r.term.key_when([&] { return bar_seen = r.attr(c.bar_col, c.bar_row) == 0x71; }, 0, 0x47);
      UserScript s(r);
      if (down_first) s.ext(uitest::kDown);
      s.key(27);
      std::vector<uint8_t> before;
      const Halt h = r.run([&] {
        draw_menu();
        before = uitest::video_copy(r);
        keep_position = 1;
        picker_row = static_cast<int8_t>(c.row);
        picker_col_offset = static_cast<int8_t>(c.offset);
        main_menu_loop();
      });
      SCOPED_TRACE(testing::Message() << c.name << (down_first ? ", Down, Esc" : ", Esc"));
      EXPECT_EQ(h.reason, Halt::Reason::Returned);
      EXPECT_TRUE(bar_seen);
      EXPECT_EQ(uitest::video_copy(r), before);
    }
  }
}

// DISK FILES left by a click on the exit label: the main menu, under the same press,
// stays.
TEST(MainMenuLoop, ExitLabelClickInTheDiskMenuEndsOnlyTheDiskMenu) {
  for (const uint64_t hold_ms : {30, 150, 400}) {
    SCOPED_TRACE(hold_ms);
    rig::Rig r;
    UserScript s(r);
    for (int i = 0; i < 4; ++i) s.ext(uitest::kDown);
    s.key(13);
    // Once the disk menu is up: Home, which it ignores; then the click on the label.
    bool disk_menu_seen = false;
    r.term.key_when([&] { return disk_menu_seen = r.screen_contains("DISK DIRECTORY"); }, 0, 0x47);
    const uint64_t press_us = 200000;
    r.term.mouse(72 * 8 + 3, 22 * 8 + 3, 1, press_us);
    r.term.mouse(72 * 8 + 3, 22 * 8 + 3, 0, press_us + hold_ms * 1000);
    const Halt h = r.run([] {
      draw_menu();
      main_menu_loop();
    });
    EXPECT_TRUE(disk_menu_seen);
    EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);
    EXPECT_FALSE(r.screen_contains("DISK DIRECTORY"));
    EXPECT_TRUE(r.screen_contains("GET  PATCH FROM SYNTH TEMP AREA"));
  }
}

TEST(MainMenuLoop, HelpFromTheMenuLeavesTheMenuUnchanged) {
  for (bool by_label : {false, true}) {
    rig::Rig r;
    UserScript s(r);
    s.ext(uitest::kDown);
    std::vector<uint8_t> before;
    // Once the bar is on SEND PATCH: a copy of the menu, and Home, which the menu ignores.
    r.term.key_when(
        [&] {
          if (r.attr(22, 7) != 0x71) return false;
          before = uitest::video_copy(r);
          return true;
        },
        0, 0x47);
    if (by_label) s.click_cell(13, 22);
    else s.ext(uitest::kF1);
    s.key(27);
    bool help_seen = false;
    r.term.key_when([&] { return !(help_seen = help_seen || r.ch(51, 20) == 'X'); }, 0);  // never due
    const Halt h = r.run([] {
      draw_menu();
      main_menu_loop();
    });
    SCOPED_TRACE(by_label ? "label" : "F1");
    EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);
    EXPECT_TRUE(help_seen);
    EXPECT_EQ(uitest::video_copy(r), before);
    EXPECT_EQ(r.attr(22, 7), 0x71);
  }
}

// ---- Quitting with something got from the synthesizer and not saved.

// The question on the menu window's last inner row (0-based row 14, from column 18).
std::string question_row(rig::Rig& r) { return r.text(18, 14, 46); }

TEST(MainMenuQuit, AnythingUnsavedIsAskedAboutByEveryWayOutAndEscStays) {
  const struct {
    uint8_t bank, patch;
    const char* question;  // nullptr: none, the menu ends at once
  } states[] = {
      {0, 0, nullptr},
      {1, 0, "Unsaved bank. Quit ? Enter=Yes Esc=No "},
      {0, 1, "Unsaved patch. Quit ? Enter=Yes Esc=No "},
      {1, 1, "Unsaved bank, patch. Quit ? Enter=Yes Esc=No "},
  };
  const char* const ways[] = {"EXIT", "Esc", "the exit label"};
  for (const auto& st : states) {
    for (const char* way : ways) {
      for (const uint8_t answer : {13, 27}) {
        SCOPED_TRACE(testing::Message() << (st.question ? st.question : "nothing unsaved") << ", by " << way
                                        << ", answered " << int(answer));
        rig::Rig r;
        UserScript s(r);
        if (way == ways[0]) {
          s.down(6).key(13);
        } else if (way == ways[1]) {
          s.key(27);
        } else {
          s.cell(72, 22, 1).cell(72, 22, 0);
        }
        std::string asked;
        std::vector<uint8_t> menu;
        if (st.question) {
          r.term.key_when(
              [&] {
                if (question_row(r).rfind(st.question, 0) != 0) return false;
                asked = question_row(r);
                return true;
              },
              answer);
        }
        const Halt h = r.run([&] {
          draw_menu();
          menu = uitest::video_copy(r);
          bank_unsaved = st.bank;
          patch_unsaved = st.patch;
          main_menu_loop();
        });
        const bool stays = st.question && answer == 27;
        EXPECT_EQ(h.reason, stays ? Halt::Reason::InputExhausted : Halt::Reason::Returned);
        if (!st.question) continue;
        EXPECT_EQ(asked, st.question + std::string(46 - std::string(st.question).size(), ' '));
        EXPECT_EQ(r.attr(18, 14), 0x1F);  // in the menu window's colours
        if (stays) {
          EXPECT_EQ(question_row(r), std::string(46, ' '));  // taken away again
          EXPECT_TRUE(r.screen_contains("GET  PATCH FROM SYNTH TEMP AREA"));
          EXPECT_EQ(bank_unsaved, st.bank);  // still unsaved: asked again next time
          EXPECT_EQ(patch_unsaved, st.patch);
        }
      }
    }
  }
}

TEST(MainMenuQuit, OtherKeysAreNoAnswer) {
  rig::Rig r;
  UserScript(r).key(27);
  r.term.key_when([&] { return question_row(r).rfind("Unsaved bank.", 0) == 0; }, 'y');
  r.term.key_when([] { return true; }, 0, rig::kDown);
  r.term.key_when([] { return true; }, ' ');
  const Halt h = r.run([] {
    draw_menu();
    bank_unsaved = 1;
    main_menu_loop();
  });
  EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);
  EXPECT_EQ(question_row(r).substr(0, 38), "Unsaved bank. Quit ? Enter=Yes Esc=No ");  // still asking
}

// The real actions against the simulated synthesizer, in a directory of the test's own:
// what is got is unsaved until a save to a file writes it whole.
class MainMenuSaved : public disk_test::TempDirTest {
 protected:
  // Keys in order, each once its condition holds.
  void then(std::function<bool()> when, uint8_t ascii, uint8_t scan = 0) {
    r.term.key_when(std::move(when), ascii, scan);
  }
  void keys(const std::string& text) {
    for (const char c : text) then([] { return true; }, static_cast<uint8_t>(c));
  }
  void ext(uint8_t scan, int n) {
    for (int i = 0; i < n; ++i) then([] { return true; }, 0, scan);
  }
  bool menu_back() {
    return r.screen_contains("BULK DUMP FROM SYNTH TO PC") && !r.screen_contains("Press Esc") &&
           !r.screen_contains("Receiving Data") && !r.screen_contains("DISK DIRECTORY") && !r.screen_contains("Quit ?");
  }
  bool asked(const char* what) { return question_row(r).rfind(what, 0) == 0; }
  Halt run() {
    return r.run([] {
      midi_open(kMpuBase, 2);
      midi_set_handler(enqueue_byte);
      midi_uart();
      draw_menu();
      main_menu_loop();
    });
  }
  host::SimLink link;
  rig::Rig r{rig::Options{.link = &link}};
};

TEST_F(MainMenuSaved, ADumpedBankIsAskedAboutUntilASaveWritesIt) {
  ext(rig::kDown, 2);
  keys("\r");  // BULK DUMP
  then([&] { return r.screen_contains("Press Esc t"); }, 'g');
  // The exit label, which clears the whole screen, the active window after the dump.
  // The dump is over well before 100 s; a press that comes before the menu's list looks is
  // not a click.
  r.term.mouse(72 * 8 + 3, 22 * 8 + 3, 1, 100'000'000);
  r.term.mouse(72 * 8 + 3, 22 * 8 + 3, 0, 100'050'000);
  then([&] { return asked("Unsaved bank. Quit") && r.screen_contains("[ESC EXIT]"); }, 27);  // stay
  // A save that writes nothing leaves it unsaved; one that writes it, saved.
  for (const char* name : {"a?b", "MINE"}) {
    then([&] { return menu_back(); }, 0, rig::kDown);
    ext(rig::kDown, 3);
    keys("\r");  // DISK FILES
    then([&] { return r.screen_contains("BULK Save To Disk"); }, 0, rig::kDown);
    ext(rig::kDown, 1);
    keys("\r");  // BULK Save To Disk
    then([&] { return r.screen_contains("Name of Bank to save?"); }, name[0]);
    keys(std::string(name + 1) + "\r");
    // Once the refusal of a name has stood: the keys typed under it are dropped.
    then(
        [&] {
          return !r.screen_contains("Name of Bank to save?") && !r.screen_contains("invalid file name") &&
                 r.screen_contains("BULK Save To Disk");
        },
        27);
    then([&] { return menu_back(); }, 27);                                      // quit
    if (name[0] == 'a') then([&] { return asked("Unsaved bank. Quit"); }, 27);  // still unsaved: stay
  }
  EXPECT_EQ(run().reason, Halt::Reason::Returned);  // no question after the save
  EXPECT_TRUE(r.term.script_done());
  EXPECT_EQ(entries(), std::vector<std::string>{"MINE.d50"});
  EXPECT_EQ(bank_unsaved, 0);
}

// What a file gave in place of what was got is no loss to ask about.
TEST_F(MainMenuSaved, ABankAndAPatchFromFilesInPlaceOfWhatWasGotAreNeverAskedAbout) {
  static uint8_t bank[kBankImageBytes];
  disk_test::fill_dumped_bank(bank, 3);
  pc::FileHandle f = pc::file_open_write("B.d50");
  write_bank_records(f, bank);
  pc::file_close(f);
  uint8_t rx[2][280];
  disk_test::fill_got_patch(rx, 2);
  f = pc::file_open_write("P.vce");
  write_patch_records(f, rx);
  pc::file_close(f);

  keys("\r");  // GET PATCH; the bar stays on it
  then([&] { return menu_back() && patch_ready; }, 0, rig::kDown);
  ext(rig::kDown, 1);
  keys("\r");  // BULK DUMP; the bar stays on it
  then([&] { return r.screen_contains("Press Esc t"); }, 'g');
  then([&] { return menu_back() && bank_unsaved && patch_unsaved; }, 0, rig::kDown);
  ext(rig::kDown, 1);
  keys("\r");  // DISK FILES
  then([&] { return r.screen_contains("Patch Load From Disk"); }, 0, rig::kDown);
  keys("\r\r");                                                // Patch Load From Disk, its first file
  then([&] { return link.synth().counters().dt1 == 2; }, 27);  // sent: the list waits again
  then([&] { return r.screen_contains("BULK Load From Disk"); }, 0, rig::kDown);
  ext(rig::kDown, 2);
  keys("\r\r");                                                  // BULK Load From Disk, its first file
  then([&] { return r.screen_contains("Patch : B.d50"); }, 27);  // the listing; the menu closes
  then([&] { return menu_back(); }, 27);
  EXPECT_EQ(run().reason, Halt::Reason::Returned);  // no question
  EXPECT_TRUE(r.term.script_done());
  EXPECT_EQ(bank_unsaved + patch_unsaved, 0);
}

TEST_F(MainMenuSaved, APatchGotIsAskedAboutAndEnterQuits) {
  keys("\r");  // GET PATCH
  then([&] { return menu_back() && patch_ready; }, 27);
  then([&] { return asked("Unsaved patch. Quit"); }, 13);
  EXPECT_EQ(run().reason, Halt::Reason::Returned);
  EXPECT_TRUE(r.term.script_done());
}

TEST(MainMenu, EscRunsTheOrderlyExit) {
  rig::Rig r;
  UserScript(r).key(27);
  const Halt h = r.run([] {
    start_up_colours();
    main_menu();
  });
  EXPECT_NE(h.reason, Halt::Reason::InputExhausted);
  EXPECT_FALSE(r.screen_contains("SYXBOX"));  // the screen was cleared on the way out
}

}  // namespace
