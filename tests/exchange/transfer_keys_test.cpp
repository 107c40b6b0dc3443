// The keys of a bulk transfer seen from the main menu: the key that ends a transfer is the
// transfer's, and a transfer declined at its prompt changes nothing the menu holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bank/bank_image.h"
#include "exchange/exchange_fixture.h"
#include "host/sim_link.h"
#include "shell/main_menu.h"
#include "ui/console.h"
#include "ui/pointer_script.h"

namespace {

using namespace syxbox;
using namespace xtest;
using Reason = machine::Halt::Reason;

constexpr uint8_t kEsc = 27;

// A whole bank held, as a dump of known data leaves it.
void hold_a_bank() {
  hold_dumped_bank(9);
  build_name_table(bank_image, name_table);
  bank_ready = bank_in_synth = 1;
}

struct Transfer {
  const char* name;
  int item;            // in the main menu
  const char* prompt;  // its last line, at inner column 2
  int prompt_row;
};
const Transfer kTransfers[] = {{"bulk dump", 2, "Press Esc to return to menu ", 7},
                               {"bulk load", 3, "   OR Press Esc to return to menu ", 9}};

// The bar taken down to the transfer and Enter, as a user's hand does it.
void choose(rig::Rig& r, const Transfer& t) {
  uitest::UserScript s(r);
  for (int i = 0; i < t.item; ++i) s.ext(uitest::kDown);
  s.key(13);
}

// The main menu from its first draw.
machine::Halt run_menu(rig::Rig& r) {
  return r.run([] {
    xtest::open_for_receiving();
    set_text_window(1, 1, 80, 25);
    set_text_bg(7);
    set_text_fg(0);
    draw_main_screen();
    hold_a_bank();
    main_menu_loop();
  });
}

bool main_menu_shown(const rig::Rig& r) {
  return r.screen_contains("BULK DUMP FROM SYNTH TO PC") && !r.screen_contains("Press Esc") &&
         !r.screen_contains("NOW LOADING") && !r.screen_contains("Receiving Data");
}

// Esc while packet 4 is under way ends the transfer; during the last packet it is too late
// to end it, and the transfer ends well. Either way the key is the transfer's.
TEST(TransferKeys, EscDuringATransferIsTheTransfersAndTheMainMenuCarriesOn) {
  for (const Transfer& t : kTransfers) {
    for (const char* packet : {"Packet   4", "Packet 136"}) {
      SCOPED_TRACE(testing::Message() << t.name << ", Esc at " << packet);
      const bool ended = packet[9] == '4';
      host::SimLink link;
      rig::Rig r(rig::Options{.link = &link});
      choose(r, t);
      r.term.key_when([&] { return r.text(sx(2), sy(t.prompt_row), 10) == std::string(t.prompt, 10); }, 'g');
      r.term.key_when([&] { return r.text(sx(2), sy(8), 10) == packet; }, kEsc);
      const machine::Halt h = run_menu(r);
      EXPECT_EQ(h.reason, Reason::InputExhausted) << "the menu still waits for a choice";
      EXPECT_TRUE(r.term.script_done()) << r.screen_text();
      EXPECT_TRUE(main_menu_shown(r)) << r.screen_text();
      EXPECT_TRUE(r.pc->keyboard().keys.empty());
      const sim::Counters& seen = link.synth().counters();
      if (t.item == 2) {
        EXPECT_EQ(seen.packets_sent < 6, ended);
        EXPECT_EQ(bank_ready, 1);  // the bank held before, or the one dumped
        const Bytes image(bank_image, bank_image + kBankImageBytes);
        hold_a_bank();
        EXPECT_EQ(Bytes(bank_image, bank_image + kBankImageBytes) == image, ended)
            << "a dump ended early leaves the bank held; a whole one replaces it";
      } else {
        EXPECT_EQ(seen.dat < 6, ended);
        EXPECT_EQ(seen.eod_received, ended ? 0 : 1);
        EXPECT_EQ(bank_in_synth, ended ? 0 : 1);
      }
    }
  }
}

TEST(TransferKeys, EscAtThePromptChangesNoFlagAndNoBuffer) {
  for (const Transfer& t : kTransfers) {
    SCOPED_TRACE(t.name);
    host::SimLink link;
    rig::Rig r(rig::Options{.link = &link});
    choose(r, t);
    r.term.key_when([&] { return r.text(sx(2), sy(t.prompt_row), 10) == std::string(t.prompt, 10); }, kEsc);
    const machine::Halt h = run_menu(r);
    EXPECT_EQ(h.reason, Reason::InputExhausted);
    EXPECT_TRUE(r.term.script_done()) << r.screen_text();
    EXPECT_TRUE(main_menu_shown(r)) << r.screen_text();
    EXPECT_EQ(bank_ready, 1);
    EXPECT_EQ(bank_in_synth, 1);
    const uint8_t* before = bank_image;
    Bytes image(before, before + kBankImageBytes);
    hold_a_bank();
    EXPECT_TRUE(Bytes(bank_image, bank_image + kBankImageBytes) == image) << "the bank held is whole";
    EXPECT_EQ(link.synth().counters().bytes_in, 0u) << "nothing was sent";
  }
}

}  // namespace
