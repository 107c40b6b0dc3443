// The keys of a bulk transfer seen from the main menu: the key that ends a transfer is the
// transfer's, and a transfer declined at its prompt changes nothing the menu holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bank/bank_image.h"
#include "exchange/exchange_fixture.h"
#include "host/sim_link.h"
#include "shell/main_menu.h"
#include "state/menu_actions.h"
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

// The main menu from its first draw, with a bank held unless told otherwise.
machine::Halt run_menu(rig::Rig& r, bool bank = true, void (*hold)() = nullptr) {
  return r.run([bank, hold] {
    xtest::open_for_receiving();
    set_text_window(1, 1, 80, 25);
    set_text_bg(7);
    set_text_fg(0);
    draw_main_screen();
    if (bank) hold_a_bank();
    if (hold) hold();
    main_menu_loop();
  });
}

bool prompt_shown(const rig::Rig& r, const Transfer& t) {
  return r.text(sx(2), sy(t.prompt_row), 10) == std::string(t.prompt, 10);
}

// The load's own screen after a key stopped it, answered by a key.
const char* const kLoadStopped = " Press any key to return to main menu  ";
bool load_stopped_shown(const rig::Rig& r) { return r.text(sx(1), sy(6), 39) == kLoadStopped; }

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
      r.term.key_when([&] { return prompt_shown(r, t); }, 'g');
      r.term.key_when([&] { return r.text(sx(2), sy(8), 10) == packet; }, kEsc);
      if (ended && t.item == 3) r.term.key_when([&] { return load_stopped_shown(r); }, kEsc);
      const machine::Halt h = run_menu(r);
      EXPECT_EQ(h.reason, Reason::InputExhausted) << "the menu still waits for a choice";
      EXPECT_TRUE(r.term.script_done()) << r.screen_text();
      EXPECT_TRUE(main_menu_shown(r)) << r.screen_text();
      EXPECT_TRUE(r.pc->keyboard().keys.empty());
      const sim::Counters& seen = link.synth().counters();
      // Stopped, the synthesizer is told so and leaves the transfer; ended well, it is not.
      EXPECT_EQ(seen.rjc_received, ended ? 1 : 0);
      EXPECT_EQ(link.synth().state(), sim::Synth::State::Idle);
      if (t.item == 2) {
        // The bank held stays; the foot row says where the dump stopped.
        const char* said =
            ended ? "Dump stopped by a key at packet 5 of 136: the bank held is as it was" : "Bank dumped: 64 patches";
        EXPECT_EQ(r.row_text(24), foot_saying(said));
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
    // Twice at once, as a hurried hand does: the second is not the main menu's Esc.
    r.term.key_when([&] { return prompt_shown(r, t); }, kEsc);
    r.term.key_when([&] { return prompt_shown(r, t); }, kEsc);
    const machine::Halt h = run_menu(r);
    EXPECT_EQ(h.reason, Reason::InputExhausted) << "the menu still waits for a choice";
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

// Keys typed before a transfer's prompt was up do not answer it, and the key that answers it
// does not end the transfer, nor do keys that came with it (a double press) or before the
// request went out: the transfer runs whole. GET PATCH has no prompt: a key typed with the
// Enter that chose it would end the program.
TEST(TransferKeys, KeysTypedAheadOfThePromptOrWithItsAnswerDoNotEndTheTransfer) {
  constexpr uint64_t kEnterUs = 30000;  // the Enter that chooses the item, after the bar's moves
  const struct {
    const char* name;
    int item;
    const Transfer* prompt;
  } cases[] = {{"bulk dump", 2, &kTransfers[0]}, {"bulk load", 3, &kTransfers[1]}, {"get patch", 0, nullptr}};
  for (const auto& c : cases) {
    for (const char* ahead : {"", "x", "\x1b"}) {
      SCOPED_TRACE(testing::Message() << c.name << ", typed with the Enter: " << testing::PrintToString(ahead));
      host::SimLink link;
      rig::Rig r(rig::Options{.link = &link});
      for (int i = 0; i < c.item; ++i) r.term.ext_key(uitest::kDown, 10000 * (i + 1));
      r.term.key(13, kEnterUs);
      if (*ahead) r.term.key(static_cast<uint8_t>(*ahead), kEnterUs);
      uint64_t go_us = 0;
      if (c.prompt) {
        // Two at once, and a third 30 ms later, while the request is on its way.
        r.term.key_when([&] { return prompt_shown(r, *c.prompt) && (go_us = r.now_us()) > 0; }, 'g');
        r.term.key_when([&] { return prompt_shown(r, *c.prompt); }, 'g');
        r.term.key_when([&] { return go_us > 0 && r.now_us() >= go_us + 30000; }, 'g');
      }
      const machine::Halt h = run_menu(r);
      EXPECT_EQ(h.reason, Reason::InputExhausted) << "the menu still waits for a choice";
      EXPECT_TRUE(r.term.script_done()) << r.screen_text();
      EXPECT_TRUE(main_menu_shown(r)) << r.screen_text();
      const sim::Counters& seen = link.synth().counters();
      EXPECT_EQ(seen.rjc_received, 0);
      const int done = c.item == 0 ? patch_ready : c.item == 2 ? seen.acks_received : seen.eod_received;
      EXPECT_EQ(done, c.item == 2 ? 136 : 1) << "the get, every packet's ACK, the load's EOD";
    }
  }
}

// A notice that stands for a while and goes takes no key: an Esc typed while it was up does
// not end the program, or leave the disk menu, behind it.
TEST(TransferKeys, AnEscTypedWhileATimedNoticeIsUpIsDropped) {
  const struct {
    const char* name;
    std::vector<int> items;  // main menu, then disk menu
    const char* notice;
    bool bad_patch;
  } cases[] = {
      {"SEND PATCH, no patch", {1}, "You must get patch first", false},
      {"BULK LOAD, no bank", {3}, "You must get or load a bank first", false},
      {"PICK A PATCH, no bank", {5}, "To DISKFILES", false},
      {"GET PATCH, a bad checksum", {0}, "checksum1 ERROR !", true},
      {"DISK FILES, Patch Save with no patch", {4, 0}, "To save", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Options options;
    if (c.bad_patch) options.bad_checksum_packet = 0;
    host::SimLink link(options);
    rig::Rig r(rig::Options{.link = &link});
    uitest::UserScript s(r);
    for (int item : c.items) {
      for (int i = 0; i < item; ++i) s.ext(uitest::kDown);
      s.key(13);
    }
    r.term.key_when([&] { return r.screen_contains(c.notice); }, kEsc);
    const machine::Halt h = run_menu(r, false);
    EXPECT_EQ(h.reason, Reason::InputExhausted) << "the menu still waits for a choice";
    EXPECT_TRUE(r.term.script_done()) << r.screen_text();
    EXPECT_FALSE(r.screen_contains(c.notice)) << r.screen_text();
    EXPECT_TRUE(r.screen_contains(c.items.size() > 1 ? "BULK Load From Disk" : "BULK DUMP FROM SYNTH TO PC"))
        << r.screen_text();
  }
}

// A listing whose picks go to the synthesizer is picked from only by keys pressed once it is
// up: an Enter typed ahead sends no program change and no patch.
TEST(TransferKeys, AnEnterTypedBeforeAListingThatSendsIsNoPick) {
  const struct {
    const char* name;
    void (*action)();
  } cases[] = {{"program change", menu_program_change}, {"pick a patch", menu_pick_patch}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    r.term.key(13);
    r.term.key(kEsc, 10000);  // the listing is up at once: no pause comes before it
    const machine::Halt h = r.run([&] {
      xtest::open_for_receiving();
      set_text_window(1, 1, 80, 25);
      hold_a_bank();
      patch_ready = 1;
      c.action();
    });
    EXPECT_EQ(h.reason, Reason::Returned);
    EXPECT_TRUE(r.term.script_done());
    EXPECT_TRUE(r.wire.sent.empty()) << "sent: " << testing::PrintToString(r.wire.sent_bytes());
  }
}

// A name in the synthesizer's code: 1-26 for A-Z, 0 for a blank.
Bytes name_codes(const std::string& name) {
  Bytes codes;
  for (char c : name) codes.push_back(c == ' ' ? 0 : static_cast<uint8_t>(c - 'A' + 1));
  codes.resize(18, 0);
  return codes;
}
const char kPatchName[] = "FOOT ROW PATCH";
constexpr int kNameAt = 384;  // the patch's name, from its byte 384

// A transfer that ended well says so on the foot row, under the main menu, until the next key
// is read; then the row is as it was.
TEST(TransferKeys, AGoodTransferSaysSoOnTheFootRowUntilTheNextKey) {
  const struct {
    const char* name;
    int item;
    const Transfer* prompt;
    const char* said;
  } cases[] = {{"get patch", 0, nullptr, "Patch got: FOOT ROW PATCH"},
               {"send patch", 1, nullptr, "Patch sent: FOOT ROW PATCH"},
               {"bulk dump", 2, &kTransfers[0], "Bank dumped: 64 patches"},
               {"bulk load", 3, &kTransfers[1], "Bank loaded into the synthesizer"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::SimLink link;
    sim::TempArea temp{};
    const Bytes codes = name_codes(kPatchName);
    std::copy(codes.begin(), codes.end(), temp.begin() + kNameAt);
    link.synth().set_temp(temp);
    rig::Rig r(rig::Options{.link = &link});
    uitest::UserScript s(r);
    for (int i = 0; i < c.item; ++i) s.ext(uitest::kDown);
    s.key(13);
    if (c.prompt) r.term.key_when([&] { return prompt_shown(r, *c.prompt); }, 'g');
    const std::string before(80, ' ');
    std::string said;
    r.term.key_when(
        [&] {
          if (!main_menu_shown(r) || r.row_text(24) == before) return false;
          said = r.row_text(24);
          return true;
        },
        0, uitest::kDown);
    const machine::Halt h = run_menu(r, true, [] {
      // The patch a SEND PATCH sends: named as the synthesizer's.
      const Bytes named = name_codes(kPatchName);
      for (int k = 0; k < 18; ++k) patch_rows[(kNameAt + k) / 64][(kNameAt + k) % 64] = named[k];
      patch_ready = 1;
    });
    EXPECT_EQ(h.reason, Reason::InputExhausted);
    EXPECT_TRUE(r.term.script_done()) << r.screen_text();
    EXPECT_EQ(said, foot_saying(c.said));
    EXPECT_EQ(r.row_text(24), before) << "the key took the word down";
  }
}

}  // namespace
