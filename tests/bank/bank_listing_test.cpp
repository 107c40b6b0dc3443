// The bank listing and the pick loop: where the names go, what a pick sends, the refusal
// without a bank, and PICK A PATCH's two ways.
#include "bank/bank_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bank/bank_image.h"
#include "bank/record_check.h"
#include "disk/disk_rig.h"
#include "rig/messages.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"

namespace {

using namespace syxbox;
using namespace disk_test;
using machine::Halt;

void name_entries() {
  for (int i = 0; i < kNameCount; ++i) {
    char name[kNameEntryBytes + 8];
    std::snprintf(name, sizeof name, "PATCH-%02d-NAME-%03d", i, i * 3);
    std::memcpy(name_table[i], name, kNameChars);
  }
}

// The listing as a caller draws it: rows 2-21 cleared, the full screen active.
void draw_listing(const char* file) {
  set_text_bg(1);
  set_text_fg(15);
  set_text_window(1, 2, 80, 21);
  clear_text_window();
  set_text_window(1, 1, 80, 25);
  name_entries();
  std::strcpy(bank_file_name, file);
  show_bank_listing(name_table, bank_file_name);
}

// The patch data of each DT1 message sent: 256 bytes, then 192.
std::vector<Bytes> sent_patches(rig::Rig& r) {
  std::vector<Bytes> parts;
  for (const Bytes& m : msg::sysex_messages(r.wire.sent_bytes()))
    if (m.size() >= 10) parts.emplace_back(m.begin() + 8, m.end() - 2);
  std::vector<Bytes> patches;
  for (size_t p = 0; p + 1 < parts.size(); p += 2) {
    Bytes whole = parts[p];
    whole.insert(whole.end(), parts[p + 1].begin(), parts[p + 1].end());
    patches.push_back(whole);
  }
  return patches;
}

Bytes patch_of(const uint8_t* bank, int p) {
  Bytes out;
  for (int k = 0; k < kPatchBytes; ++k) out.push_back(bank[patch_byte_offset(p, k)]);
  return out;
}

TEST(BankListing, NamesFillFourColumnsAndTheFileLineIsGreen) {
  rig::Rig r;
  r.run([] { draw_listing("ABCDEFGH.d50"); });
  const struct {
    int i, col, row;
  } places[] = {{0, 1, 2},   {15, 1, 17},  {16, 21, 2}, {31, 21, 17},
                {32, 41, 2}, {47, 41, 17}, {48, 61, 2}, {63, 61, 17}};
  for (const auto& p : places) EXPECT_EQ(r.text(p.col, p.row, 18), std::string(name_table[p.i], 18)) << p.i;
  EXPECT_EQ(r.attr(1, 2), 0x1F);
  // A 12-character name ends in column 34 and leaves the "Choice" place alone.
  EXPECT_EQ(r.text(14, 19, 21), "Patch : ABCDEFGH.d50 ");
  EXPECT_EQ(r.attr(14, 19), 0x12);
  EXPECT_EQ(r.attr(33, 19), 0x12);
  EXPECT_EQ(text_attr(), 0x1F);  // white again afterwards
}

TEST(PickPatchLoop, EachPickSendsItsPatchAndNamesIt) {
  rig::Rig r;
  // Name 0, then name 37 (Right twice to the third column, Down five times).
  Typist(r).enter().ext(kRight).ext(kRight).down(5).enter().esc();
  const Halt h = r.run([] {
    midi_ready();
    fill_dumped_bank(bank_image, 2);
    bank_ready = 1;
    draw_listing("B.d50");
    pick_patch_loop(bank_image);
  });
  EXPECT_EQ(h.reason, Halt::Reason::Returned);
  static uint8_t bank[kBankImageBytes];
  fill_dumped_bank(bank, 2);
  EXPECT_EQ(sent_patches(r), (std::vector<Bytes>{patch_of(bank, 0), patch_of(bank, 37)}));
  EXPECT_EQ(r.text(39, 19, 27), "Choice : " + std::string(name_table[37], 18));
  EXPECT_EQ(r.attr(39, 19), 0x12);
  EXPECT_EQ(r.pc->mouse().x, 208);
  EXPECT_EQ(r.pc->mouse().y, 94);
}

// The record a get stores for part 0 (address 00-00-00, 256 bytes) or part 1 (00-02-00,
// 192 bytes), built here from the patch's bytes with the Roland checksum.
Bytes expected_record(const Bytes& patch, int part) {
  const size_t from = part == 0 ? 0 : 256, n = part == 0 ? 256 : 192;
  Bytes r(3 + n);
  r[1] = part == 0 ? 0x00 : 0x02;
  for (size_t k = 0; k < n; ++k) r[3 + k] = patch[from + k];
  int sum = 0;
  for (uint8_t b : r) sum += b;
  r.push_back(static_cast<uint8_t>((128 - sum % 128) % 128));
  r.push_back(0xF7);
  return r;
}

// A pick puts the patch in the synthesizer's temporary area: from then on it is the held
// patch, the one SEND PATCH and the patch save use, not the one got before.
TEST(PickPatchLoop, ThePickedPatchBecomesTheHeldPatch) {
  struct Case {
    const char* name;
    bool got_before;
    std::vector<int> picks;
  };
  const Case cases[] = {
      {"nothing held before", false, {5}},
      {"a patch got before", true, {37}},
      {"two picks: the last is held", true, {0, 63}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    Typist t(r);
    for (int pick : c.picks) {
      for (int i = 0; i < pick % 16; ++i) t.ext(kDown);
      for (int i = 0; i < pick / 16; ++i) t.ext(kRight);
      t.enter();
    }
    t.esc();
    r.run([&] {
      midi_ready();
      fill_dumped_bank(bank_image, 3);
      bank_ready = 1;
      patch_ready = c.got_before ? 1 : 0;
      std::memset(rx_patch, c.got_before ? 0x11 : 0, sizeof rx_patch);
      draw_listing("B.d50");
      pick_patch_loop(bank_image);
    });
    static uint8_t bank[kBankImageBytes];
    fill_dumped_bank(bank, 3);
    const Bytes patch = patch_of(bank, c.picks.back());
    EXPECT_EQ(patch_ready, 1);
    for (int part = 0; part < 2; ++part) {
      const Bytes want = expected_record(patch, part);
      EXPECT_EQ(Bytes(rx_patch[part], rx_patch[part] + want.size()), want) << "part " << part;
    }
    EXPECT_EQ(check_patch_records(rx_patch), -1);
  }
}

TEST(PickPatchLoop, BarStartsOnTheFirstNameAtEveryPick) {
  rig::Rig r;
  Typist(r).down(3).enter();
  r.run([] {
    midi_ready();
    fill_dumped_bank(bank_image);
    bank_ready = 1;
    draw_listing("B.d50");
    pick_patch_loop(bank_image);
  });
  EXPECT_EQ(r.attr(1, 2), 0x71);  // back on name 0, waiting for the next pick
  EXPECT_EQ(r.attr(1, 5), 0x1F);
}

TEST(PickPatchLoop, WithoutABankEveryPickIsRefusedAndNothingSent) {
  rig::Rig r;
  Typist(r).enter().down().enter();
  const Halt h = r.run([] {
    midi_ready();
    bank_ready = 0;
    patch_ready = 0;
    draw_listing("");
    pick_patch_loop(bank_image);
  });
  EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);  // the loop goes on
  EXPECT_EQ(patch_ready, 0);                          // a refused pick holds nothing
  EXPECT_EQ(r.text(24, 20, 25), "you must laod bank first!");
  EXPECT_EQ(r.attr(24, 20), 0xF4);  // blinking red on light grey
  EXPECT_TRUE(r.wire.sent.empty());
  EXPECT_EQ(text_attr(), 0x1F);
}

TEST(PickPatchLoop, EscAtOnceSendsNothingAndParksThePointer) {
  rig::Rig r;
  Typist(r).esc();
  EXPECT_EQ(r.run([] {
               midi_ready();
               bank_ready = 1;
               draw_listing("B.d50");
               pick_patch_loop(bank_image);
             }).reason,
            Halt::Reason::Returned);
  EXPECT_TRUE(r.wire.sent.empty());
  EXPECT_EQ(r.pc->mouse().x, 208);
  EXPECT_EQ(r.pc->mouse().y, 94);
}

TEST(MenuPickPatch, WithoutABankShowsThePopupForTwoSecondsAndChangesNothing) {
  WatchedRig w;
  w.watch.watch("You must go");
  uint64_t start = 0, end = 0;
  const Halt h = w.r.run([&] {
    set_text_bg(1);
    set_text_fg(15);
    set_text_window(1, 1, 80, 25);
    clear_text_window();
    goto_cell(14, 13);
    print_formatted("under");
    keep_position = 1;
    start = w.r.now_us();
    menu_pick_patch();
    end = w.r.now_us();
  });
  EXPECT_EQ(h.reason, Halt::Reason::Returned);
  EXPECT_TRUE(w.watch.seen("You must go"));
  EXPECT_GE(end - start, 2000000u);
  EXPECT_LT(end - start, 2100000u);
  EXPECT_EQ(w.r.text(13, 12, 5), "under");  // the screen under the popup is back
  EXPECT_FALSE(w.r.screen_contains("DISKFILES"));
  EXPECT_EQ(keep_position, 1);
  EXPECT_EQ(text_window().x1, 1);
  EXPECT_EQ(text_window().y2, 25);
}

TEST(MenuPickPatch, PopupLinesSitInTheSmallBrownFrame) {
  WatchedRig w;
  std::vector<std::string> rows;
  uint8_t inner_attr = 0;
  char corner = 0;
  w.watch.watch("First", [&] {
    for (int row = 12; row <= 16; ++row) rows.push_back(w.r.text(13, row, 13));
    inner_attr = w.r.attr(13, 12);
    corner = w.r.ch(12, 10);
  });
  w.r.run([] {
    set_text_window(1, 1, 80, 25);
    menu_pick_patch();
  });
  const std::vector<std::string> want = {"You must go  ", "To DISKFILES ", "And load bank", "To PC memory ",
                                         "First        "};
  EXPECT_EQ(rows, want);
  EXPECT_EQ(inner_attr, 0x6F);
  EXPECT_EQ(static_cast<uint8_t>(corner), 0xDA);
}

TEST(MenuPickPatch, WithABankListsAndRestoresTheScreen) {
  rig::Rig r;
  Typist(r).esc();
  r.run([] {
    midi_ready();
    set_text_bg(1);
    set_text_fg(15);
    set_text_window(1, 1, 80, 25);
    clear_text_window();
    goto_cell(10, 10);
    print_formatted("main menu");
    fill_dumped_bank(bank_image);
    build_name_table(bank_image, name_table);
    bank_ready = 1;
    keep_position = 1;
    menu_pick_patch();
  });
  EXPECT_EQ(r.text(9, 9, 9), "main menu");
  EXPECT_EQ(keep_position, 0);
  EXPECT_TRUE(r.wire.sent.empty());
}

}  // namespace
