// Program changes from the bank listing: the bytes of a pick, the refusal without the bank
// in the synthesizer, and result 32's menu action.
#include "exchange/program_change.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bank/bank_listing.h"
#include "disk/disk_rig.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"

namespace {

using namespace syxbox;
using namespace disk_test;
using machine::Halt;

void listing() {
  midi_ready();
  for (int i = 0; i < kNameCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Program number %03d", i);
    std::memcpy(name_table[i], name, 18);
  }
  set_text_bg(1);
  set_text_fg(15);
  set_text_window(1, 1, 80, 25);
  clear_text_window();
  show_bank_listing(name_table, bank_file_name);
}

// Item 40: third column, row 8.
void to_item_40(Typist& t) { t.ext(kRight).ext(kRight).down(8); }

TEST(ProgramChangePicker, PickSendsProgramChangeAndNamesThePatch) {
  rig::Rig r;
  Typist t(r);
  to_item_40(t);
  t.enter();
  const Halt h = r.run([] {
    listing();
    bank_in_synth = 1;
    program_change_picker();
  });
  EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);
  EXPECT_EQ(r.wire.sent_bytes(), (Bytes{0xC0, 0x28}));
  EXPECT_EQ(r.text(24, 19, 28), "choice =  Program number 040");
  EXPECT_EQ(r.attr(24, 19), 0x1F);
}

TEST(ProgramChangePicker, WithoutTheBankInTheSynthEveryPickIsRefused) {
  rig::Rig r;
  Typist t(r);
  t.enter();
  to_item_40(t);
  t.enter();
  const Halt h = r.run([] {
    listing();
    bank_in_synth = 0;
    program_change_picker();
  });
  EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);  // the picker goes on
  EXPECT_TRUE(r.wire.sent.empty());
  EXPECT_EQ(r.text(24, 20, 25), "you must load bank first!");
  EXPECT_EQ(r.attr(24, 20), 0xF4);
  EXPECT_EQ(text_attr(), 0x1F);
}

TEST(ProgramChangePicker, EscSendsNothingAndParksThePointer) {
  rig::Rig r;
  Typist(r).esc();
  EXPECT_EQ(r.run([] {
               listing();
               bank_in_synth = 1;
               program_change_picker();
             }).reason,
            Halt::Reason::Returned);
  EXPECT_TRUE(r.wire.sent.empty());
  EXPECT_EQ(r.pc->mouse().x, 208);
  EXPECT_EQ(r.pc->mouse().y, 94);
}

struct MenuCase {
  const char* what;
  uint8_t patch, bank;
  bool popup, listing;
};

TEST(MenuProgramChange, RunsOnlyWithAPatchAndListsOnlyWithABank) {
  const MenuCase cases[] = {
      {"nothing held: nothing done", 0, 0, false, false},
      {"bank but no patch: nothing done", 0, 1, false, false},
      {"patch, no bank: the popup", 1, 0, true, false},
      {"patch and bank: the listing", 1, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WatchedRig w;
    w.watch.watch("To display");
    w.watch.watch("Program number 063");
    Typist(w.r).esc();
    uint64_t took = 0;
    const Halt h = w.r.run([&] {
      midi_ready();
      for (int i = 0; i < kNameCount; ++i) std::snprintf(name_table[i], kNameEntryBytes, "Program number %03d", i);
      set_text_bg(1);
      set_text_fg(15);
      set_text_window(1, 1, 80, 25);
      clear_text_window();
      goto_cell(14, 13);
      print_formatted("main screen");
      set_text_window(19, 6, 64, 15);
      patch_ready = c.patch;
      bank_ready = c.bank;
      keep_position = 1;
      const uint64_t t0 = w.r.now_us();
      menu_program_change();
      took = w.r.now_us() - t0;
    });
    EXPECT_EQ(h.reason, Halt::Reason::Returned);
    EXPECT_EQ(w.watch.seen("To display"), c.popup);
    EXPECT_EQ(w.watch.seen("Program number 063"), c.listing);
    EXPECT_EQ(w.r.text(13, 12, 11), "main screen");
    EXPECT_EQ(keep_position, c.listing ? 0 : 1);
    EXPECT_EQ(patch_ready, c.patch);
    EXPECT_EQ(bank_ready, c.bank);
    EXPECT_TRUE(w.r.wire.sent.empty());
    if (c.popup) {
      EXPECT_GE(took, 1000000u);
      EXPECT_LT(took, 1100000u);
    }
    if (c.patch) {
      EXPECT_EQ(text_window().x1, 1);
    }
  }
}

}  // namespace
