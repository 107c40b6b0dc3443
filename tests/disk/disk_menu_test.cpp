// The disk files menu: refusals and where they stand, the flags after each action, when
// the menu closes, and the DISK DIRECTORY submenu with its new-directory prompt.
#include "disk/disk_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bank/bank_image.h"
#include "disk/bank_files.h"
#include "disk/disk_rig.h"
#include "disk/patch_files.h"
#include "shell/main_menu.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/picker.h"

namespace {

using namespace syxbox;
using namespace disk_test;
using machine::Halt;

class DiskMenu : public TempDirTest {
 protected:
  // As the main menu calls it: its screen drawn, the menu's inner window active.
  static Halt run_menu(
      rig::Rig& r, std::function<void()> before = [] {}) {
    return r.run([before] {
      midi_ready();
      set_text_bg(1);
      set_text_fg(15);
      set_text_window(1, 1, 80, 25);
      clear_text_window();
      goto_cell(3, 24);
      print_formatted("main screen");
      set_text_window(19, 6, 64, 15);
      before();
      menu_disk_files();
    });
  }
  static void save_bank(const char* name, int seed) {
    static uint8_t bank[kBankImageBytes];
    fill_dumped_bank(bank, seed);
    save_bank(name, bank);
  }
  static void save_bank(const char* name, const uint8_t* bank) {
    const pc::FileHandle f = pc::file_open_write(name);
    write_bank_records(f, bank);
    pc::file_close(f);
  }
  static void save_patch(const char* name, int seed) {
    uint8_t rx[2][280];
    fill_got_patch(rx, seed);
    save_patch(name, rx);
  }
  static void save_patch(const char* name, const uint8_t (*rx)[280]) {
    const pc::FileHandle f = pc::file_open_write(name);
    write_patch_records(f, rx);
    pc::file_close(f);
  }
};

struct Refusal {
  const char* what;
  int down;  // item: 0 patch save, 2 bank save
  const char* first;
  bool after_an_action;  // the window is then the popup's outer rectangle
  int col, row;          // 0-based cell of the first line
};

TEST_F(DiskMenu, SavesWithNothingHeldAreRefusedWhereTheWindowPutsThem) {
  const Refusal cases[] = {
      {"patch save at start", 0, "No patch", false, 17, 10},
      {"bank save at start", 2, "No Bank ", false, 17, 10},
      {"patch save after an action", 0, "No patch", true, 16, 9},
      {"bank save after an action", 2, "No Bank ", true, 16, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WatchedRig w;
    std::string first, second;
    uint64_t shown_at = 0;
    const std::string key = std::string(c.first).substr(0, 7);
    w.watch.watch(key, [&] {
      first = w.r.text(c.col, c.row, 8);
      second = w.r.text(c.col, c.row + 1, 8);
      shown_at = w.r.now_us();
    });
    Typist t(w.r);
    if (c.after_an_action) t.down(4).enter().esc();  // DISK DIRECTORY and straight back
    t.down(c.down).enter();
    EXPECT_EQ(run_menu(w.r).reason, Halt::Reason::InputExhausted);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, "To save ");
    EXPECT_EQ(w.r.text(c.col, c.row, 8), "        ");  // erased again
    EXPECT_EQ(w.r.text(c.col, c.row + 1, 8), "        ");
    EXPECT_GE(w.r.now_us() - shown_at, 800000u) << shown_at << " " << w.r.now_us();
    EXPECT_EQ(patch_ready + bank_ready + bank_in_synth, 0);
  }
}

TEST_F(DiskMenu, PatchLoadStoresItsResultAndConvertsThePatch) {
  save_patch("A.vce", 4);
  rig::Rig r;
  // Patch Load; its list starts on the file, then EXIT.
  Typist(r).down().enter().enter().down().enter();
  EXPECT_EQ(run_menu(r,
                     [] {
                       bank_ready = 1;
                       bank_in_synth = 1;
                     })
                .reason,
            Halt::Reason::InputExhausted);
  EXPECT_EQ(patch_ready, 1);
  EXPECT_EQ(bank_ready, 1);
  EXPECT_EQ(bank_in_synth, 1);
  uint8_t rx[2][280];
  fill_got_patch(rx, 4);
  EXPECT_EQ(patch_rows[0][0], rx[0][3]);
  EXPECT_EQ(patch_rows[4][0], rx[1][3]);
  EXPECT_EQ(patch_rows[6][63], rx[1][194]);
  EXPECT_EQ(r.attr(27, 6), 0x76);  // back in the menu, the bar on its first item
  EXPECT_TRUE(r.screen_contains("Patch Load From Disk"));
}

TEST_F(DiskMenu, BankLoadThatReadsAFileClosesTheMenuAndClearsBankInSynth) {
  save_bank("B.d50", 6);
  rig::Rig r;
  // BULK Load; its list starts on the file.
  Typist(r).down(3).enter().enter().esc();
  EXPECT_EQ(run_menu(r, [] { bank_in_synth = 1; }).reason, Halt::Reason::Returned);
  EXPECT_EQ(bank_ready, 1);
  EXPECT_EQ(bank_in_synth, 0);
  EXPECT_EQ(patch_ready, 0);
  EXPECT_EQ(keep_position, 1);
  static uint8_t bank[kBankImageBytes];
  fill_dumped_bank(bank, 6);
  char names[kNameCount][kNameEntryBytes] = {};
  build_name_table(bank, names);
  EXPECT_EQ(0, std::memcmp(names, name_table, sizeof names));
  EXPECT_EQ(r.text(2, 23, 11), "main screen");
  EXPECT_FALSE(r.screen_contains("BULK Load From Disk"));
}

// After a dump, a BULK Load cancelled or failed leaves the bank as usable as it was: it can
// still be saved and picked from.
TEST_F(DiskMenu, BankLoadCancelledOrFailedStaysOpenAndKeepsBothBankFlags) {
  save_bank("B.d50", 6);
  write_file("C.d50", Bytes(5000, 0x41));  // no bank
  const struct {
    const char* what;
    int down;  // from the list's first entry, of three
    bool listing;
  } cases[] = {{"cancelled", 2, false}, {"no bank", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig::Rig r;
    Typist t(r);
    t.down(3).enter().down(c.down).enter();
    if (c.listing) t.wait(kRefusalShownUs).esc();  // once the refusal is gone: a key typed under it is dropped
    EXPECT_EQ(run_menu(r,
                       [] {
                         bank_ready = 1;
                         bank_in_synth = 1;
                       })
                  .reason,
              Halt::Reason::InputExhausted);
    EXPECT_EQ(bank_ready, 1);
    EXPECT_EQ(bank_in_synth, 1);
    EXPECT_TRUE(r.screen_contains("BULK Load From Disk"));  // the menu is still up
  }
}

// Whatever bank is held, a file's or a dump's, BULK Save writes it, and the bank is then
// known by the file it was saved to.
TEST_F(DiskMenu, BankSaveWritesTheBankHeldFromAFileOrADump) {
  save_bank("B.d50", 6);
  {
    rig::Rig r;
    Typist(r).down(3).enter().enter().esc();  // a bank file loaded: the menu closes
    run_menu(r);
    ASSERT_EQ(bank_ready, 1);
    ASSERT_EQ(bank_in_synth, 0);
    // The main menu calls it again: BULK Save, under another name.
    r.term.ext_key(kDown, r.now_us() + 1000000);
    r.term.ext_key(kDown, r.now_us() + 2000000);
    r.term.key(13, r.now_us() + 3000000);
    r.term.text("COPY\r", r.now_us() + 4000000);
    EXPECT_EQ(r.run([] { menu_disk_files(); }).reason, Halt::Reason::InputExhausted);
    EXPECT_FALSE(r.screen_contains("No Bank"));
    EXPECT_EQ(read_file("COPY.d50"), read_file("B.d50"));
    EXPECT_STREQ(bank_file_name, "COPY.d50");
    EXPECT_TRUE(r.screen_contains("BULK Save To Disk"));  // the menu stays open
  }
  rig::Rig r;
  Typist(r).down(2).enter().line("DUMPED");
  EXPECT_EQ(run_menu(r,
                     [] {
                       fill_dumped_bank(bank_image, 8);
                       bank_ready = bank_in_synth = bank_unsaved = 1;
                     })
                .reason,
            Halt::Reason::InputExhausted);
  EXPECT_EQ(read_file("DUMPED.d50").size(), 35370u);
  EXPECT_TRUE(r.screen_contains("BULK Save To Disk"));  // the menu stays open
  EXPECT_EQ(bank_in_synth, 1);
  EXPECT_EQ(bank_unsaved, 0);
  EXPECT_STREQ(bank_file_name, "DUMPED.d50");
}

// A bank held nowhere else (a patch put into it, a load that failed on the way) is replaced
// by a bank file only on Enter to the question, and Esc keeps it with the menu open; a bank
// the synthesizer has too (a dump) is replaced without one.
TEST_F(DiskMenu, ABankHeldNowhereElseIsReplacedByAFileOnlyWhenTheUserSaysSo) {
  save_bank("B.d50", 6);
  static uint8_t from_file[kBankImageBytes], held[kBankImageBytes];
  fill_dumped_bank(from_file, 6);
  fill_dumped_bank(held, 8);
  struct Case {
    const char* what;
    uint8_t in_synth, answer;  // the answer 0 when no question comes
    bool replaced;
  } cases[] = {{"only here, Esc", 0, 27, false}, {"only here, Enter", 0, 13, true}, {"in the synth too", 1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig::Rig r;
    Typist(r).down(3).enter().enter();
    bool asked = false;
    if (c.answer) {
      r.term.key_when([&] { return asked = r.screen_contains("Unsaved bank. Replace ? Enter=Yes Esc=No"); }, c.answer);
    }
    if (c.replaced) r.term.key_when([&] { return r.screen_contains("Patch : B.d50"); }, 27);  // the listing left
    static uint8_t in_synth;
    in_synth = c.in_synth;
    run_menu(r, [] {
      std::memcpy(bank_image, held, kBankImageBytes);
      build_name_table(bank_image, name_table);
      bank_ready = bank_unsaved = 1;
      bank_in_synth = in_synth;
    });
    EXPECT_TRUE(r.term.script_done());
    EXPECT_EQ(asked, c.answer != 0);
    EXPECT_EQ(0, std::memcmp(bank_image, c.replaced ? from_file : held, kSlotBytes)) << "the bank held";
    EXPECT_EQ(bank_unsaved, c.replaced ? 0 : 1);
    EXPECT_EQ(bank_ready, 1);
    EXPECT_EQ(r.screen_contains("BULK Load From Disk"), !c.replaced);  // the menu closes on a load
  }
}

TEST_F(DiskMenu, PatchSaveWithAPatchWritesItAndStaysOpen) {
  rig::Rig r;
  Typist(r).enter().line("LEAD");
  EXPECT_EQ(run_menu(r,
                     [] {
                       fill_got_patch(rx_patch, 2);
                       patch_ready = 1;
                     })
                .reason,
            Halt::Reason::InputExhausted);
  EXPECT_EQ(read_file("LEAD.vce").size(), 458u);
  EXPECT_EQ(patch_ready, 1);
  EXPECT_TRUE(r.screen_contains("Patch Save To Disk"));
}

TEST_F(DiskMenu, EscInTheSubmenuBringsBackTheMenuOnItsFirstItem) {
  rig::Rig r;
  Typist(r).down(4).enter().esc();
  EXPECT_EQ(run_menu(r).reason, Halt::Reason::InputExhausted);
  EXPECT_FALSE(r.screen_contains("< DISK DIRECTORY >"));
  EXPECT_TRUE(r.screen_contains("DISK DIRECTORY"));
  EXPECT_EQ(r.attr(27, 6), 0x76);
  EXPECT_EQ(r.attr(27, 10), 0x6F);
}

TEST_F(DiskMenu, SubmenuShowsTitleAndCurrentDirectory) {
  rig::Rig r;
  Typist(r).down(4).enter();
  run_menu(r);
  EXPECT_EQ(r.text(29, 4, 19), "< DISK DIRECTORY > ");
  EXPECT_EQ(r.text(20, 5, 16), " CURRENT DIR = /");
  EXPECT_TRUE(r.screen_contains(root_.filename().string()));
  EXPECT_EQ(r.attr(27, 7), 0x03);  // the bar on "Change Path/Directory"
  EXPECT_EQ(r.attr(29, 4), 0x30);
}

TEST_F(DiskMenu, SubmenuShowsTheEndOfALongCurrentDirectoryInsideThePopup) {
  const std::string deep = std::string(30, 'p') + "/END";
  make_dir(deep);
  fs::current_path(deep);
  rig::Rig r;
  Typist(r).down(4).enter();
  run_menu(r);
  EXPECT_EQ(r.text(20, 5, 42), " CURRENT DIR = ..." + std::string(20, 'p') + "/END");
  EXPECT_EQ(r.text(62, 5, 1), "\xB3");                 // the popup's border still there
  EXPECT_EQ(r.text(16, 6, 46), std::string(46, ' '));  // nor run on into the next row
}

TEST_F(DiskMenu, ExitLeavesThePickerOnRowFiveAndKeepsThePosition) {
  rig::Rig r;
  Typist(r).down(5).enter();
  EXPECT_EQ(run_menu(r).reason, Halt::Reason::Returned);
  EXPECT_EQ(picker_row, 5);
  EXPECT_EQ(keep_position, 1);
  EXPECT_EQ(r.text(2, 23, 11), "main screen");
}

struct NewDirectory {
  const char* what;
  std::string typed;
  std::vector<std::string> after;  // the temporary directory's entries
};

TEST_F(DiskMenu, MakeNewDirectoryTakesThirteenCharactersAndRefusesSilently) {
  const NewDirectory cases[] = {
      {"13 characters", "ABCDEFGHIJKLM", {"ABCDEFGHIJKLM", "old"}},
      {"a longer line", "ABCDEFGHIJKLMNOPQ", {"ABCDEFGHIJKLM", "old"}},
      {"an existing name", "old", {"old"}},
      {"an empty line", "", {"old"}},
      {"a path separator", "old/inner", {"old"}},
      {"the parent", "..", {"old"}},
      {"a dot-file, never listed", ".foo", {"old"}},
      {"blanks alone", "  ", {"old"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_dir("old");
    WatchedRig w;
    w.watch.watch("Name of New Directory ");
    Typist(w.r).down(4).enter().down().enter().line(c.typed);
    EXPECT_EQ(run_menu(w.r).reason, Halt::Reason::InputExhausted);
    EXPECT_TRUE(w.watch.seen("Name of New Directory "));
    EXPECT_EQ(entries(), c.after);
    EXPECT_TRUE(fs::is_empty("old"));
    EXPECT_FALSE(w.r.screen_contains("Name of New Directory"));  // the prompt's screen is back
    EXPECT_TRUE(w.r.screen_contains("< DISK DIRECTORY >"));
    for (const auto& e : entries()) fs::remove_all(e);
  }
}

// Both file lists open on their first file, not on the row of the menu item just chosen
// (a blank row of a short list, where Enter would do nothing).
TEST_F(DiskMenu, FileListsStartOnTheirFirstFile) {
  save_bank("B.d50", 6);
  save_patch("P.vce", 3);
  {
    rig::Rig r;
    Typist(r).down(3).enter().enter().esc();  // BULK Load, Enter at once: the file, its listing
    EXPECT_EQ(run_menu(r).reason, Halt::Reason::Returned);
    EXPECT_EQ(bank_ready, 1);
    EXPECT_STREQ(bank_file_name, "B.d50");
  }
  rig::Rig r;
  Typist(r).down().enter().enter();  // Patch Load, Enter at once: the file, sent
  EXPECT_EQ(run_menu(r).reason, Halt::Reason::InputExhausted);
  EXPECT_EQ(r.attr(4, 4), 0x71);  // the bar stays on the file picked
  EXPECT_EQ(patch_ready, 0);      // stored once the list is left
  EXPECT_TRUE(r.screen_contains("Patch : P.vce"));
  EXPECT_FALSE(r.wire.sent.empty());
}

TEST_F(DiskMenu, DirectoryChangedInTheBrowserStaysForTheFileLists) {
  make_dir("ALPHA");
  make_dir("BETA");
  touch("BETA/IN.d50");
  rig::Rig r;
  // DISK DIRECTORY, Change Path, BETA (the last name: the browser closes), EXIT, then
  // BULK Load, which lists the new directory.
  Typist(r).down(4).enter().enter().down(3).enter().down(2).enter().down(3).enter();
  run_menu(r);
  EXPECT_EQ(fs::current_path(), root_ / "BETA");
  EXPECT_TRUE(r.screen_contains(" IN.d50 "));
}

// The submenu's line follows the browser at once, with nothing of the last path left on it.
TEST_F(DiskMenu, CurrentDirectoryLineShowsTheBrowsersDirectoryAtOnce) {
  make_dir("ALPHA");
  make_dir("BETA");
  auto dir_line = [](rig::Rig& r) {
    std::string line = r.text(20, 5, 42);
    return line.substr(0, line.find_last_not_of(' ') + 1);
  };
  rig::Rig r;
  // DISK DIRECTORY, Change Path, BETA (the last name: the browser closes).
  Typist(r).down(4).enter().enter().down(3).enter();
  EXPECT_EQ(run_menu(r).reason, Halt::Reason::InputExhausted);
  ASSERT_EQ(fs::current_path(), root_ / "BETA");
  EXPECT_TRUE(r.screen_contains("Change Path/Directory"));  // the browser closed
  EXPECT_EQ(dir_line(r).substr(dir_line(r).size() - 5), "/BETA");
  // Change Path again, "..": back up, and BETA gone from the line.
  r.term.key(13, r.now_us() + 1000000);
  r.term.ext_key(kDown, r.now_us() + 2000000);
  r.term.key(13, r.now_us() + 3000000);
  EXPECT_EQ(r.run([] { directory_menu(); }).reason, Halt::Reason::InputExhausted);
  ASSERT_EQ(fs::current_path(), root_);
  EXPECT_EQ(dir_line(r).find("BETA"), std::string::npos) << dir_line(r);
  EXPECT_EQ(r.attr(20, 5), 0x30);  // in the submenu's colours
}

// From the main menu: a patch file and a bank file loaded, the listing left on the first
// name of the third column.
void to_kept_third_column(Typist& t) {
  t.down(4).enter();                // DISK FILES
  t.down().enter().enter();         // Patch Load From Disk: P.vce, sent
  t.down().enter();                 // its EXIT entry
  t.down(3).enter().enter();        // BULK Load From Disk: B.d50
  t.ext(kRight).ext(kRight).esc();  // the listing left on name 32
}

Halt run_main_menu(rig::Rig& r) {
  return r.run([] {
    midi_ready();
    set_text_bg(7);
    set_text_fg(0);
    set_text_window(1, 1, 80, 25);
    main_menu();
  });
}

// The main menu's bar comes back in that place, right of the menu, and Enter there runs the
// program change picker over the loaded bank.
TEST_F(DiskMenu, ListingLeftOnTheThirdColumnLeadsTheMainMenuToProgramChange) {
  save_patch("P.vce", 1);
  save_bank("B.d50", 2);
  {
    rig::Rig r;
    Typist t(r);
    to_kept_third_column(t);
    EXPECT_EQ(run_main_menu(r).reason, Halt::Reason::InputExhausted);
    EXPECT_EQ(patch_ready, 1);
    EXPECT_EQ(bank_ready, 1);
    EXPECT_EQ(bank_in_synth, 0);
    EXPECT_EQ(r.attr(62, 6), 0x71);  // the main menu's bar in the third-column place
    EXPECT_TRUE(r.screen_contains("DISK FILES"));
  }
  rig::Rig r;
  Typist t(r);
  to_kept_third_column(t);
  t.enter().enter();  // result 32, then a pick in the program change listing
  EXPECT_EQ(run_main_menu(r).reason, Halt::Reason::InputExhausted);
  EXPECT_EQ(r.text(24, 20, 25), "you must load bank first!");  // the bank is not in the synth
  for (uint8_t b : r.wire.sent_bytes()) EXPECT_NE(b, 0xC0);
}

}  // namespace

// Each disk operation that ends well says so on the foot row, and the word stands until the
// next key, which brings the row back as it was.
TEST_F(DiskMenu, EachOperationThatEndsWellSaysSoOnTheFootRowUntilTheNextKey) {
  static uint8_t bank[kBankImageBytes];
  fill_quiet_bank(bank);
  save_bank("BANK1.d50", bank);
  uint8_t rx[2][280];
  fill_quiet_patch(rx);
  save_patch("PAD.vce", rx);
  const struct {
    const char* what;
    int down;           // the menu's item
    const char* typed;  // the name to save as; none for a load, which takes the list's first file
    const char* word;
  } cases[] = {
      {"patch save", 0, "MYPAD", "Patch saved as MYPAD.vce"},
      {"patch load", 1, nullptr, "Patch loaded from PAD.vce"},
      {"bank save", 2, "MYBANK", "Bank saved as MYBANK.d50"},
      {"bank load", 3, nullptr, "Bank loaded from BANK1.d50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Once with nothing typed after the operation, then with a key five seconds on.
    for (const bool next_key : {false, true}) {
      SCOPED_TRACE(next_key ? "then a key" : "no key yet");
      rig::Rig r;
      Typist t(r);
      t.down(c.down).enter();
      if (c.typed) t.line(c.typed);
      else t.enter();
      if (next_key) t.wait(5 * kKeyGapUs).esc();
      std::string before;
      run_menu(r, [&] {
        fill_quiet_bank(bank_image);
        fill_quiet_patch(rx_patch);
        bank_ready = patch_ready = 1;
        before = r.text(0, 24, 80);
      });
      EXPECT_TRUE(r.term.script_done());
      if (next_key) EXPECT_EQ(r.text(0, 24, 80), before);
      else EXPECT_EQ(r.text(0, 24, 80), " " + std::string(c.word) + std::string(79 - std::strlen(c.word), ' '));
      std::filesystem::remove("MYPAD.vce");
      std::filesystem::remove("MYBANK.d50");
    }
  }
}

// A file whose values lie above their maximum is taken as it is, and the foot row says how
// many: the checksums cannot see such damage.
TEST_F(DiskMenu, LoadsTellValuesPastTheirRangeAndTakeTheFileAsItIs) {
  struct Planted {
    int patch, k;
    uint8_t value;
  };
  const struct {
    const char* what;
    int down;                      // 1 patch load, 3 bank load
    std::vector<Planted> planted;  // in a patch file, patch 0
    const char* word;
  } cases[] = {
      {"a bank, one",
       3,
       {{11, kLowerP2TvaLevel, 101}},
       "Bank loaded from BANK1.d50; 1 value past its range: see syxbox info"},
      {"a bank, two",
       3,
       {{0, kUpperP1TvaLevel, 127}, {63, kLowerP2TvaLevel, 101}},
       "Bank loaded from BANK1.d50; 2 values past their range: see syxbox info"},
      {"a patch, one",
       1,
       {{0, kLowerP2TvaLevel, 101}},
       "Patch loaded from PAD.vce; 1 value past its range: see syxbox info"},
      {"a patch, two",
       1,
       {{0, kUpperP1TvaLevel, 101}, {0, kLowerP2TvaLevel, 101}},
       "Patch loaded from PAD.vce; 2 values past their range: see syxbox info"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    static uint8_t bank[kBankImageBytes];
    uint8_t rx[2][280];
    fill_quiet_bank(bank);
    fill_quiet_patch(rx);
    for (const Planted& v : c.planted) {
      set_bank_patch_byte(bank, v.patch, v.k, v.value);
      set_got_patch_byte(rx, v.k, v.value);
    }
    save_bank("BANK1.d50", bank);
    save_patch("PAD.vce", rx);
    rig::Rig r;
    Typist(r).down(c.down).enter().enter();
    run_menu(r, [] {
      fill_quiet_bank(bank_image);
      fill_quiet_patch(rx_patch);
    });
    EXPECT_EQ(r.text(0, 24, 80), " " + std::string(c.word) + std::string(79 - std::strlen(c.word), ' '));
    if (c.down == 3) EXPECT_EQ(0, std::memcmp(bank_image, bank, sizeof bank));  // taken, nothing clamped
    else
      for (const Planted& v : c.planted) EXPECT_EQ(patch_rows[v.k / 64][v.k % 64], v.value);
  }
}
