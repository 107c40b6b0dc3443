// The LIBRARY screen over the library port's double: what a find shows, what Enter puts on
// the wire, a hit into a slot of the bank, tags and favourites, and no library.
#include "shelf/library_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bank/bank_image.h"
#include "disk/disk_rig.h"
#include "rig/library_double.h"
#include "rig/messages.h"
#include "shell/main_menu.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"

namespace {

using namespace syxbox;
using namespace disk_test;
using machine::Halt;
using Change = machine::Library::Change;

constexpr uint8_t kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64;

// A patch of known bytes: 7-bit values that differ from patch to patch and byte to byte.
Bytes known_patch(int seed) {
  Bytes b(448);
  for (size_t k = 0; k < b.size(); ++k)
    b[k] = static_cast<uint8_t>((k * 5 + static_cast<size_t>(seed) * 31 + 3) & 0x7F);
  return b;
}

rig::LibraryDouble three_patches() {
  rig::LibraryDouble lib;
  lib.patches = {{{11, "Soft Pad", {"pad"}, false}, known_patch(1)},
                 {{22, "Brass Pad", {}, true}, known_patch(2)},
                 {{33, "Bell Tree", {"bell"}, false}, known_patch(3)}};
  return lib;
}

rig::Options with(rig::LibraryDouble& lib) {
  rig::Options o;
  o.library = &lib;
  return o;
}

// The one DT1 a part of the temporary area travels in, built here: F0 41 unit 14 12, the
// address, the data, the Roland checksum, F7.
Bytes dt1(uint8_t mid, const Bytes& patch, size_t from, size_t n) {
  Bytes m = {0xF0, 0x41, 0x00, 0x14, 0x12, 0x00, mid, 0x00};
  int sum = mid;
  for (size_t k = from; k < from + n; ++k) {
    m.push_back(patch[k]);
    sum += patch[k];
  }
  m.push_back(static_cast<uint8_t>((128 - sum % 128) % 128));
  m.push_back(0xF7);
  return m;
}

std::vector<Bytes> sysex_sent(rig::Rig& r) { return msg::sysex_messages(r.wire.sent_bytes()); }

// The screen left standing when the keys run out: the hits as the list shows them.
TEST(LibraryScreen, AFindShowsItsHitsWithTheirFavouriteMarksAndCount) {
  rig::LibraryDouble many;
  for (int i = 0; i < 50; ++i)
    many.patches.push_back({{100 + i, "Many " + std::to_string(i), {}, false}, known_patch(i)});
  rig::LibraryDouble odd;  // what a library file could hold: a control code, a long name
  odd.patches = {{{1, "Esc\x1b[2J", {}, false}, known_patch(1)},
                 {{2, std::string(300, 'L'), {}, true}, known_patch(2)}};
  struct Case {
    const char* name;
    rig::LibraryDouble lib;
    std::string pattern, tag;
    std::vector<std::pair<int, std::string>> cells;  // (hit, its 19 cells)
    std::string count;
  };
  const Case cases[] = {
      {"by name",
       three_patches(),
       "pad",
       "",
       {{0, "Soft Pad           "}, {1, "Brass Pad         *"}, {2, std::string(19, ' ')}},
       "2 patches"},
      {"by tag", three_patches(), "", "bell", {{0, "Bell Tree          "}, {1, std::string(19, ' ')}}, "1 patch"},
      {"none", three_patches(), "organ", "", {{0, std::string(19, ' ')}}, "0 patches"},
      {"a control code and a long name",
       odd,
       "",
       "",
       {{0, "Esc?[2J            "}, {1, "LLLLLLLLLLLLLLLLLL*"}},
       "2 patches"},
      {"more than the list holds",
       many,
       "many",
       "",
       {{0, "Many 0             "}, {16, "Many 16            "}, {47, "Many 47            "}},
       "1-48 of 50"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r(with(c.lib));
    Typist(r).line(c.pattern).line(c.tag);
    ASSERT_EQ(r.run([] { menu_library(); }).reason, Halt::Reason::InputExhausted);
    ASSERT_EQ(c.lib.finds.size(), 1u);
    EXPECT_EQ(c.lib.finds[0], std::make_pair(c.pattern, c.tag));
    for (const auto& [hit, cells] : c.cells) EXPECT_EQ(r.text(1 + 20 * (hit / 16), 2 + hit % 16, 19), cells) << hit;
    EXPECT_EQ(r.text(1, 18, static_cast<int>(c.count.size()) + 1), c.count + " ");
    EXPECT_EQ(r.text(19, 22, 50), " [F2 VIEW] [F3 FIND] [F4 SLOT] [F5 TAG] [F6 FAV]  ");
  }
}

// PgDn and PgUp go through the hits 48 at a time, as far as there are any; the count says
// which are shown, and Enter sends the hit of the page shown.
TEST(LibraryScreen, PgDnAndPgUpShowTheNextAndThe48BeforeThemAsFarAsThereAreAny) {
  constexpr uint8_t kPgUp = 73, kPgDn = 81;
  struct Case {
    const char* what;
    std::vector<uint8_t> pages;           // PgDn and PgUp in turn
    std::string first, last_cell, count;  // the first hit's cells, the 48th's
    std::string sent;                     // the name Enter on the second hit sends, when it is pressed
  };
  const std::string blank(19, ' ');
  const Case cases[] = {
      {"the first page", {}, "Many 0             ", "Many 47            ", "1-48 of 100", ""},
      {"the second", {kPgDn}, "Many 48            ", "Many 95            ", "49-96 of 100", "Many 49"},
      {"the last, part full", {kPgDn, kPgDn}, "Many 96            ", blank, "97-100 of 100", "Many 97"},
      {"no page past the last", {kPgDn, kPgDn, kPgDn}, "Many 96            ", blank, "97-100 of 100", ""},
      {"back one", {kPgDn, kPgDn, kPgUp}, "Many 48            ", "Many 95            ", "49-96 of 100", ""},
      {"none before the first",
       {kPgUp, kPgDn, kPgUp, kPgUp},
       "Many 0             ",
       "Many 47            ",
       "1-48 of 100",
       "Many 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig::LibraryDouble many;
    for (int i = 0; i < 100; ++i)
      many.patches.push_back({{100 + i, "Many " + std::to_string(i), {}, false}, known_patch(i)});
    rig::Rig r(with(many));
    Typist keys(r);
    keys.line("").line("");
    for (uint8_t scan : c.pages) keys.ext(scan);
    if (!c.sent.empty()) keys.down().enter();
    ASSERT_EQ(r.run([] {
                 midi_ready();
                 menu_library();
               }).reason,
              Halt::Reason::InputExhausted);
    EXPECT_EQ(r.text(1, 2, 19), c.first);
    EXPECT_EQ(r.text(41, 17, 19), c.last_cell);
    EXPECT_EQ(r.text(1, 18, static_cast<int>(c.count.size()) + 1), c.count + " ");
    if (!c.sent.empty()) {
      const int n = std::stoi(c.sent.substr(5));
      EXPECT_EQ(Bytes(&patch_rows[0][0], &patch_rows[0][0] + 448), known_patch(n));
      EXPECT_EQ(r.text(1, 19, 9 + static_cast<int>(c.sent.size())), "Choice : " + c.sent);
    }
  }
}

// Enter puts the hit under the bar in the temporary area: exactly its bytes, as the two DT1s
// of a patch sent, and it is then the patch held.
TEST(LibraryScreen, EnterSendsTheHitsBytesAsTheTwoDt1sOfTheTemporaryArea) {
  rig::LibraryDouble lib = three_patches();
  rig::Rig r(with(lib));
  Typist(r).line("").line("").down().enter();
  ASSERT_EQ(r.run([] {
               midi_ready();
               menu_library();
             }).reason,
            Halt::Reason::InputExhausted);
  const Bytes p = known_patch(2);  // the second hit, Brass Pad
  const std::vector<Bytes> sent = sysex_sent(r);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], dt1(0x00, p, 0, 256));
  EXPECT_EQ(sent[1], dt1(0x02, p, 256, 192));
  EXPECT_EQ(Bytes(&patch_rows[0][0], &patch_rows[0][0] + 448), p);
  EXPECT_EQ(patch_ready, 1);
  EXPECT_EQ(r.text(1, 19, 19), "Choice : Brass Pad ");
  EXPECT_TRUE(lib.asked.empty());
}

// A patch changed in the editor and kept nowhere else gives way to a hit only when the user
// says so; Esc sends nothing and keeps it.
TEST(LibraryScreen, AnEditKeptNowhereIsReplacedByAHitOnlyWhenTheUserSaysSo) {
  const Bytes edited = known_patch(9);
  for (const uint8_t answer : {uint8_t{27}, uint8_t{13}}) {
    SCOPED_TRACE(answer == 13 ? "Enter" : "Esc");
    rig::LibraryDouble lib = three_patches();
    rig::Rig r(with(lib));
    Typist(r).line("").line("").down().enter();
    bool asked = false;
    r.term.key_when([&] { return asked = r.screen_contains("Unsaved patch. Replace ? Enter=Yes Esc=No"); }, answer);
    static Bytes held;
    held = edited;
    ASSERT_EQ(r.run([] {
                 midi_ready();
                 std::memcpy(patch_rows, held.data(), held.size());
                 patch_ready = patch_edited = 1;
                 menu_library();
               }).reason,
              Halt::Reason::InputExhausted);
    EXPECT_TRUE(asked);
    const bool replaced = answer == 13;
    EXPECT_EQ(sysex_sent(r).size(), replaced ? 2u : 0u);
    EXPECT_EQ(Bytes(&patch_rows[0][0], &patch_rows[0][0] + 448), replaced ? known_patch(2) : edited);
    EXPECT_EQ(patch_edited, replaced ? 0 : 1);
    EXPECT_FALSE(r.screen_contains("Enter=Yes"));
  }
}

// F4 asks which slot; only a slot of 1-64, confirmed, takes the hit, and the bank is unsaved.
TEST(LibraryScreen, IntoASlotChangesOnlyThatSlotAndMarksTheBankUnsaved) {
  struct Case {
    const char* name;
    std::string slot;
    bool confirm;
    int changed;  // the slot from 0, or -1: none
  };
  const Case cases[] = {
      {"slot 5, confirmed", "5", true, 4},  {"slot 64, confirmed", "64", true, 63},
      {"slot 5, declined", "5", false, -1}, {"slot 0", "0", true, -1},
      {"slot 65", "65", true, -1},          {"no number", "x", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig::LibraryDouble lib = three_patches();
    rig::Rig r(with(lib));
    Typist t(r);
    t.line("").line("").down(2).ext(kF4).line(c.slot);
    if (c.confirm) t.enter();
    else t.esc();
    static std::vector<uint8_t> before;
    ASSERT_EQ(r.run([] {
                 fill_dumped_bank(bank_image, 3);
                 build_name_table(bank_image, name_table);
                 bank_ready = 1;
                 before.assign(bank_image, bank_image + kBankImageBytes);
                 menu_library();
               }).reason,
              Halt::Reason::InputExhausted);
    const Bytes bell = known_patch(3);
    std::vector<uint8_t> expected = before;
    if (c.changed >= 0)
      for (int k = 0; k < 448; ++k)
        expected[static_cast<size_t>(patch_byte_offset(c.changed, k))] = bell[static_cast<size_t>(k)];
    EXPECT_EQ(std::vector<uint8_t>(bank_image, bank_image + kBankImageBytes), expected);
    EXPECT_EQ(bank_unsaved, c.changed >= 0 ? 1 : 0);
    // The names shown follow the image.
    char names[kNameCount][kNameEntryBytes] = {};
    build_name_table(bank_image, names);
    for (int i = 0; i < kNameCount; ++i) EXPECT_EQ(std::string(name_table[i], 18), std::string(names[i], 18)) << i;
  }
}

TEST(LibraryScreen, IntoASlotWithoutABankSaysSoAndAsksNothing) {
  rig::LibraryDouble lib = three_patches();
  rig::Rig r(with(lib));
  Typist(r).line("").line("").ext(kF4).line("5");
  ASSERT_EQ(r.run([] { menu_library(); }).reason, Halt::Reason::InputExhausted);
  EXPECT_TRUE(r.screen_contains("No bank held: DISK FILES or BULK DUMP first"));
  EXPECT_EQ(bank_unsaved, 0);
}

// F5 tags or (with a leading -) untags the hit under the bar, F6 turns its favourite mark
// over; each reaches the library as asked, and finding and hearing change nothing.
TEST(LibraryScreen, TagsAndFavouritesReachTheLibraryAndOnlyThey) {
  rig::LibraryDouble lib = three_patches();
  rig::Rig r(with(lib));
  Typist t(r);
  t.line("").line("").enter().down();  // heard: Soft Pad; then Brass Pad
  t.ext(kF6).up().ext(kF6).ext(kF5).line("Warm").down(2).ext(kF5).line("-bell").ext(kF5).line("");
  ASSERT_EQ(r.run([] {
               midi_ready();
               menu_library();
             }).reason,
            Halt::Reason::InputExhausted);
  using A = rig::LibraryDouble::Asked;
  EXPECT_EQ(lib.asked, (std::vector<A>{{22, Change::Unfavourite, ""},
                                       {11, Change::Favourite, ""},
                                       {11, Change::Tag, "Warm"},
                                       {33, Change::Untag, "bell"}}));
  EXPECT_EQ(r.text(1, 2, 19), "Soft Pad          *");
  EXPECT_EQ(r.text(1, 3, 19), "Brass Pad          ");
  // What the prompts and their words said stayed inside the frame.
  EXPECT_EQ(r.row_text(21), "\xC0" + std::string(78, '\xC4') + "\xD9");
}

// With no library there is nothing to pick: the screen says why, and Esc still leaves.
TEST(LibraryScreen, WithoutALibraryTheScreenSaysSoAndSendsNothing) {
  rig::LibraryDouble absent;
  absent.absent = true;
  absent.absent_line = "No library: add files with syxbox library add DIR";
  struct Case {
    const char* name;
    rig::LibraryDouble* lib;
    std::string line;
  };
  for (const Case& c : {Case{"none on the disk", &absent, absent.absent_line},
                        Case{"no library port", nullptr, "No library on this machine"}}) {
    SCOPED_TRACE(c.name);
    rig::Options o;
    o.library = c.lib;
    rig::Rig r(o);
    Typist(r).line("").line("").enter().ext(kF5).ext(kF6);
    ASSERT_EQ(r.run([] {
                 midi_ready();
                 menu_library();
               }).reason,
              Halt::Reason::InputExhausted);
    EXPECT_EQ(r.text(1, 18, static_cast<int>(c.line.size())), c.line);
    EXPECT_TRUE(sysex_sent(r).empty());
    for (const bool click : {false, true}) {
      rig::Rig again(o);
      Typist leave(again);
      leave.line("").line("");
      if (click) leave.click_cell(70, 22);
      else leave.esc();
      EXPECT_EQ(again.run([] { menu_library(); }).reason, Halt::Reason::Returned) << (click ? "click" : "Esc");
    }
  }
}

// F3 on the main menu, shown on its bottom row, opens the screen; Esc gives the menu back as
// it was before.
TEST(LibraryScreen, F3OnTheMainMenuOpensItAndEscGivesTheMenuBack) {
  for (const bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "left" : "open");
    rig::LibraryDouble lib = three_patches();
    rig::Rig r(with(lib));
    Typist t(r);
    t.ext(kF3).line("bell").line("");
    if (leave) t.esc();
    std::string menu;
    ASSERT_EQ(r.run([&] {
                 set_text_window(1, 1, 80, 25);
                 set_text_bg(7);
                 set_text_fg(0);
                 draw_main_screen();
                 menu = r.screen_text();
                 main_menu_loop();
               }).reason,
              Halt::Reason::InputExhausted);
    EXPECT_EQ(menu.substr(22 * 81 + 19, 23), " [F2 VIEW] [F3 LIBRARY]");
    if (leave) {
      EXPECT_EQ(r.screen_text(), menu);
    } else {
      EXPECT_EQ(r.text(34, 0, 9), " LIBRARY ");
      EXPECT_EQ(r.text(1, 2, 9), "Bell Tree");
    }
  }
}

// F1 on the screen gives its own page of help, which names its keys.
TEST(LibraryScreen, F1ShowsTheLibrarysOwnHelpPage) {
  rig::LibraryDouble lib = three_patches();
  rig::Rig r(with(lib));
  Typist(r).line("").line("").ext(rig::kF1).ext(rig::kPgDn);
  ASSERT_EQ(r.run([] { menu_library(); }).reason, Halt::Reason::InputExhausted);
  EXPECT_TRUE(r.screen_contains("-< Library >-")) << r.screen_text();
  EXPECT_TRUE(r.screen_contains("F6                  a favourite (*), or no longer one"));
}

}  // namespace
