// The editor on the rig: a patch held that this test chose, keys at known times, and what
// goes on the wire: one DT1 a change at its parameter's temporary-area address, never
// closer than the synthesizer's gap, the last value last.
#include "view/patch_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bank/bank_image.h"
#include "bank/bank_listing.h"
#include "d50/parameters.h"
#include "d50/variation.h"
#include "disk/disk_rig.h"
#include "disk/patch_files.h"
#include "disk/temp_dir.h"
#include "exchange/program_change.h"
#include "rig/input_script.h"
#include "state/program_state.h"
#include "ui/console.h"

namespace {

using namespace syxbox;
using namespace disk_test;
using machine::Halt;

constexpr uint8_t kTab = 9;

// Upper partial 1 with its TVF cutoff at 71 (byte 13) and its TVF envelope's T1 at 100
// (byte 22); everything else 0.
Bytes chosen_patch() {
  Bytes p(kPatchBytes, 0);
  p[13] = 71;
  const uint8_t tvf[] = {100, 50, 0, 0, 100, 100, 40, 40, 40, 0};  // bytes 22-31
  std::memcpy(&p[22], tvf, sizeof tvf);
  return p;
}

struct Dt1 {
  std::vector<uint8_t> bytes;
  uint64_t first_us, last_us;  // the start times of its first and last byte
};
std::vector<Dt1> messages(const rig::WireLink& wire) {
  std::vector<Dt1> out;
  for (const auto& b : wire.sent) {
    if (b.value == 0xF0) out.push_back({{}, b.t_us, b.t_us});
    if (out.empty()) continue;
    out.back().bytes.push_back(b.value);
    out.back().last_us = b.t_us;
  }
  return out;
}
// F0 41 00 14 12, the address, the value, the checksum, F7.
Bytes one_parameter_dt1(int patch_byte, uint8_t value) {
  Bytes m = {0xF0, 0x41, 0x00, 0x14, 0x12, 0x00, uint8_t(patch_byte >> 7), uint8_t(patch_byte & 0x7F), value};
  m.push_back(uint8_t((0 - (m[5] + m[6] + m[7] + m[8])) & 0x7F));
  m.push_back(0xF7);
  return m;
}

Halt run_editor(rig::Rig& r, const Bytes& patch) {
  static Bytes held;
  held = patch;
  return r.run([] {
    midi_ready();
    std::memcpy(&patch_rows[0][0], held.data(), held.size());
    patch_ready = 1;
    edit_held_patch();
  });
}

// The cutoff of upper partial 1 held to the right for 100 ms at a key every 5 ms, then a
// step back, a tenth up, and 42 typed: every message one parameter at 00-00-0D, the gap
// kept from each one's last byte to the next one's first, the values the screen showed.
TEST(PatchEditor, AHeldKeySendsOneParameterDt1sAGapApartAndTheLastValueLast) {
  rig::Rig r;
  rig::InputScript keys(r, 50000, 100000);
  keys.key(kTab).key(kTab).down(13);
  uint64_t t = 2000000;
  for (int i = 0; i < 20; ++i, t += 5000) r.term.ext_key(rig::kRight, t);  // 71 to 91
  rig::InputScript later(r, 100000, t + 500000);
  std::string refused;
  later.ext(rig::kLeft).ext(rig::kPgUp).key('4').key('2').enter().key('2').key('0').key('0').enter();
  r.term.key_when([&] { return r.screen_contains("is not a value") && (refused = r.row_text(24), true); }, 27);
  r.term.key_when([&] { return r.screen_contains("Changes not kept. Leave ? Enter=Yes Esc=No"); }, 13);
  const Halt h = run_editor(r, chosen_patch());
  ASSERT_EQ(h.reason, Halt::Reason::Returned);

  const std::vector<Dt1> sent = messages(r.wire);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_LE(sent.size(), 6u + 3u) << "a held key sent more than one message a gap";
  for (size_t i = 0; i < sent.size(); ++i) {
    const Dt1& m = sent[i];
    ASSERT_EQ(m.bytes.size(), 11u) << "message " << i;
    EXPECT_EQ(m.bytes, one_parameter_dt1(13, m.bytes[8])) << "message " << i;
    if (i > 0) {
      EXPECT_GE(m.first_us - (sent[i - 1].last_us + 320), kDt1GapUs) << "message " << i;
    }
  }
  // The held key's last value went, then 90, 100 and 42; 200 was refused and sent nothing.
  const std::vector<uint8_t> tail = {sent[sent.size() - 4].bytes[8], sent[sent.size() - 3].bytes[8],
                                     sent[sent.size() - 2].bytes[8], sent.back().bytes[8]};
  EXPECT_EQ(tail, (std::vector<uint8_t>{91, 90, 100, 42}));
  EXPECT_EQ(patch_rows[0][13], 42);
  EXPECT_NE(refused.find("'200' is not a value of upper.p1.tvf.cutoff: 0 to 100"), std::string::npos) << refused;
  EXPECT_EQ(patch_unsaved, 1);
}

// The last change always arrives: a key pressed inside the gap and no key after it still
// sends its value once the gap has passed, even when the view is left at once.
TEST(PatchEditor, AChangeInsideTheGapIsSentWhenItEndsEvenAfterEsc) {
  for (const bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "Esc at once" : "no key after it");
    rig::Rig r;
    rig::InputScript keys(r, 50000, 100000);
    keys.key(kTab).key(kTab).down(13);
    r.term.ext_key(rig::kRight, 1000000);
    r.term.ext_key(rig::kRight, 1002000);
    r.term.key(27, leave ? 1003000 : 2000000);
    r.term.key(13, 2100000);  // leaving with changes not kept: yes
    EXPECT_EQ(run_editor(r, chosen_patch()).reason, Halt::Reason::Returned);
    const std::vector<Dt1> sent = messages(r.wire);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, one_parameter_dt1(13, 72));
    EXPECT_EQ(sent[1].bytes, one_parameter_dt1(13, 73));
    EXPECT_GE(sent[1].first_us - (sent[0].last_us + 320), kDt1GapUs);
    EXPECT_LT(sent[1].first_us - sent[0].last_us, kDt1GapUs + 5000) << "the pending value waited for a key";
  }
}

// The envelope is drawn anew as its time changes: T1 from 100 to 50 (five tenths down)
// moves the first step of the TVF box from column 6 to column 4 (1-based, row 23). A click
// on the T1 value's cell takes the cursor there.
TEST(PatchEditor, TheEnvelopeFollowsItsTimeAndAClickChoosesTheCell) {
  rig::Rig r;
  rig::InputScript keys(r, 50000, 100000);
  std::string before, after;
  keys.key(kTab).key(kTab);
  r.term.key_when([&] { return r.screen_contains("TVF ENV") && (before = r.screen_text(), true); }, 8);  // does nothing
  keys.wait(200000);
  // T1's value is the first of the env T line under TVF: 0-based columns 32-35 of row 14.
  keys.click_cell(34, 14);
  for (int i = 0; i < 5; ++i) keys.ext(rig::kPgDn);
  keys.wait(200000).key(8);
  r.term.key_when([&] { return (after = r.screen_text(), true); }, 27);
  run_editor(r, chosen_patch());
  EXPECT_EQ(patch_rows[0][22], 50);
  // 0-based cells of a screen's text: 81 characters a row with its line end.
  auto ch = [](const std::string& screen, int col, int row) { return static_cast<uint8_t>(screen.at(row * 81 + col)); };
  EXPECT_EQ(ch(before, 5, 22), 0xD9) << before;
  EXPECT_EQ(ch(after, 3, 22), 0xD9) << after;
  EXPECT_EQ(ch(after, 5, 22), ' ') << after;
}

// F1 in the editor opens the help on the editor's page; Page Up there is the view's page,
// and Page Down from it the editor's again. Esc gives the editor back as it was.
TEST(PatchEditor, F1GivesTheEditorsHelpPageWhichTheViewsPageLeadsTo) {
  rig::Rig r;
  std::string first, up, down, back;
  auto snap = [&](std::string& into, const char* text) {
    return [&r, &into, text] { return r.screen_contains(text) && (into = r.screen_text(), true); };
  };
  r.term.key_when([&] { return r.screen_contains("Lower P2"); }, 0, rig::kF1);
  r.term.key_when(snap(first, "-< Patch Editor >-"), 0, rig::kPgUp);
  r.term.key_when(snap(up, "-< Patch View >-"), 0, rig::kPgDn);
  r.term.key_when(snap(down, "-< Patch Editor >-"), 27);
  r.term.key_when(
      [&] {
        return r.screen_contains("Lower P2") && !r.screen_contains("EXIT HELP") && (back = r.screen_text(), true);
      },
      27);
  run_editor(r, chosen_patch());
  EXPECT_NE(first.find("Shift-Tab"), std::string::npos) << first;
  EXPECT_NE(up.find("Page Down: Editor"), std::string::npos) << up;
  EXPECT_NE(down.find("a tenth of the value's range"), std::string::npos) << down;
  EXPECT_NE(back.find("keymode"), std::string::npos) << back;
}

constexpr uint8_t kF5 = 63, kF6 = 64, kF7 = 65;

// Three changes on two pages, undone to the patch as it came and one redone: each step goes
// as its DT1, an undo on another page turns to it, and the held patch ends as the first
// change left it.
TEST(PatchEditor, UndoSendsEachChangeBackToThePatchAsItCameAndRedoAgain) {
  rig::Rig r;
  rig::InputScript keys(r, 50000, 100000);
  // The cutoff 71 to 72 and 73, then two cells up on the patch page its output mode (byte
  // 413) 0 to 1.
  keys.key(kTab).key(kTab).down(13).ext(rig::kRight).ext(rig::kRight);
  keys.key(kTab).key(kTab).key(kTab).key(kTab).key(kTab).ext(rig::kUp).ext(rig::kUp);
  keys.ext(rig::kRight);
  std::string after_undos;
  keys.ext(kF5).ext(kF5).ext(kF5).ext(kF5).wait(100000).ext(kF6).wait(100000);
  keys.key(8);  // nothing: the screen as the redo left it
  r.term.key_when([&] { return (after_undos = r.screen_text(), true); }, 27);
  run_editor(r, chosen_patch());
  std::vector<Bytes> got;
  for (const Dt1& m : messages(r.wire)) got.push_back(m.bytes);
  const std::vector<Bytes> want = {one_parameter_dt1(13, 72), one_parameter_dt1(13, 73), one_parameter_dt1(413, 1),
                                   one_parameter_dt1(413, 0), one_parameter_dt1(13, 72), one_parameter_dt1(13, 71),
                                   one_parameter_dt1(13, 72)};
  auto values = [](const std::vector<Bytes>& ms) {
    std::string out;
    for (const Bytes& m : ms) out += std::to_string(m[6] * 128 + m[7]) + ":" + std::to_string(m[8]) + " ";
    return out;
  };
  EXPECT_EQ(got, want) << values(got);
  Bytes held(&patch_rows[0][0], &patch_rows[0][0] + kPatchBytes);
  Bytes expected = chosen_patch();
  expected[13] = 72;
  EXPECT_EQ(held, expected);
  EXPECT_NE(after_undos.find("cutoff                 72"), std::string::npos) << "the redo is not shown\n"
                                                                              << after_undos;
}

// F7 sends the patch as it came whole, in two DT1 (256 bytes at 00-00-00, 192 at 00-02-00)
// and shows it; F7 again sends the edited one the same way. Every message the gap apart.
TEST(PatchEditor, CompareSendsThePatchAsItCameWholeAndTheEditedOneBack) {
  rig::Rig r;
  rig::InputScript keys(r, 50000, 100000);
  std::string comparing;
  keys.key(kTab).key(kTab).down(13).ext(rig::kRight).ext(kF7).wait(300000).key(8);
  r.term.key_when([&] { return (comparing = r.screen_text(), true); }, 0, kF7);
  keys.wait(300000).esc();
  run_editor(r, chosen_patch());
  const std::vector<Dt1> sent = messages(r.wire);
  ASSERT_EQ(sent.size(), 5u);
  Bytes edited = chosen_patch();
  edited[13] = 72;
  auto whole = [](const Bytes& patch, int from, int n) {
    Bytes m = {0xF0, 0x41, 0x00, 0x14, 0x12, 0x00, uint8_t(from >> 7), uint8_t(from & 0x7F)};
    int sum = m[5] + m[6] + m[7];
    for (int i = from; i < from + n; ++i) m.push_back(patch[i]), sum += patch[i];
    m.push_back(uint8_t((0 - sum) & 0x7F));
    m.push_back(0xF7);
    return m;
  };
  EXPECT_EQ(sent[0].bytes, one_parameter_dt1(13, 72));
  EXPECT_EQ(sent[1].bytes, whole(chosen_patch(), 0, 256));
  EXPECT_EQ(sent[2].bytes, whole(chosen_patch(), 256, 192));
  EXPECT_EQ(sent[3].bytes, whole(edited, 0, 256));
  EXPECT_EQ(sent[4].bytes, whole(edited, 256, 192));
  for (size_t i = 1; i < sent.size(); ++i) {
    EXPECT_GE(sent[i].first_us - (sent[i - 1].last_us + 320), kDt1GapUs) << "message " << i;
  }
  EXPECT_NE(comparing.find("cutoff                 71"), std::string::npos) << comparing;
  EXPECT_NE(comparing.find("as it came"), std::string::npos) << comparing;
}

constexpr uint8_t kF3 = 61, kF4 = 62;
const Bytes kProgramOne = {0xC0, 0x00};  // program change to the first patch, unit 1

// The .vce as the disk menu writes it: two records of address, data, checksum and F7h.
Bytes vce_of(const Bytes& patch) {
  Bytes out;
  for (int part = 0; part < 2; ++part) {
    const int from = part * 256, n = part == 0 ? 256 : 192;
    Bytes r = {0x00, uint8_t(part == 0 ? 0x00 : 0x02), 0x00};
    for (int i = from; i < from + n; ++i) r.push_back(patch[i]);
    int sum = 0;
    for (uint8_t b : r) sum += b;
    r.push_back(uint8_t((0 - sum) & 0x7F));
    r.push_back(0xF7);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

class PatchEditorKeep : public disk_test::TempDirTest {};

// F3 saves the edited patch by the disk menu's prompt: the file holds the edited bytes, and
// leaving then asks nothing; the patch counts as saved.
TEST_F(PatchEditorKeep, F3SavesTheEditedPatchToAVceAndLeavingAsksNothing) {
  rig::Rig r;
  Typist keys(r);
  keys.key(kTab).key(kTab).down(13).ext(rig::kRight).ext(kF3).line("EDITED").esc();
  EXPECT_EQ(run_editor(r, chosen_patch()).reason, Halt::Reason::Returned);
  Bytes edited = chosen_patch();
  edited[13] = 72;
  EXPECT_EQ(entries(), std::vector<std::string>{"EDITED.vce"});
  EXPECT_EQ(read_file("EDITED.vce"), vce_of(edited));
  EXPECT_EQ(patch_unsaved, 0);
}

// F4 asks for a place in the bank held and shows the name there; Enter puts the edited
// patch in, the listing's names follow, and the bank counts as unsaved. Esc at the question,
// or a place outside 1-64, changes nothing.
TEST_F(PatchEditorKeep, F4PutsTheEditedPatchIntoTheSlotAskedForAfterShowingItsName) {
  struct Case {
    const char* typed;
    uint8_t answer;  // to the question, 0 when none comes
    bool put;
    const char* said;
  } cases[] = {{"5", 13, true, "Put into the bank at 5"},
               {"5", 27, false, ""},
               {"65", 0, false, "'65' is no place in the bank: 1 to 64"},
               {"x", 0, false, "'x' is no place in the bank: 1 to 64"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + std::string(c.answer == 27 ? " Esc" : ""));
    rig::Rig r;
    Typist keys(r);
    std::string question, said;
    keys.key(kTab).key(kTab).down(13).ext(rig::kRight).ext(kF4).line(c.typed);
    if (c.answer) {
      r.term.key_when([&] { return r.screen_contains("Enter=Yes") && (question = r.row_text(24), true); }, c.answer);
    }
    r.term.key_when(
        [&] {
          return !r.screen_contains("Enter=Yes") && !r.screen_contains("Into the bank at") &&
                 (said = r.row_text(24), true);
        },
        27);
    r.term.key_when([&] { return r.screen_contains("Enter=Yes"); }, 13);  // leaving unkept
    static Bytes bank;
    bank.assign(kBankImageBytes, 0);
    const Halt h = r.run([] {
      midi_ready();
      fill_dumped_bank(bank_image, 1);
      // Patch 5's name: "Slot Five".
      const uint8_t name[18] = {19, 38, 41, 46, 0, 6, 35, 48, 31};
      for (int i = 0; i < 18; ++i) bank_image[patch_byte_offset(4, 384 + i)] = name[i];
      build_name_table(bank_image, name_table);
      bank_ready = 1;
      std::memcpy(bank.data(), bank_image, kBankImageBytes);
      const Bytes p = chosen_patch();
      std::memcpy(&patch_rows[0][0], p.data(), p.size());
      patch_ready = 1;
      edit_held_patch();
    });
    EXPECT_EQ(h.reason, Halt::Reason::Returned);
    if (c.answer) {
      EXPECT_NE(question.find("Bank 5, Slot Five, replaced by this patch ? Enter=Yes Esc=No"), std::string::npos)
          << question;
    }
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    Bytes edited = chosen_patch();
    edited[13] = 72;
    Bytes in_bank(kPatchBytes);
    for (int k = 0; k < kPatchBytes; ++k) in_bank[k] = bank_image[patch_byte_offset(4, k)];
    if (c.put) {
      EXPECT_EQ(in_bank, edited);
      EXPECT_EQ(std::string(name_table[4]), std::string(kNameChars, ' ')) << "the listing's name is not the patch's";
      EXPECT_EQ(bank_unsaved, 1);
    } else {
      EXPECT_EQ(0, std::memcmp(bank_image, bank.data(), kBankImageBytes)) << "the bank changed";
    }
  }
}

// Esc with changes not kept asks once: Esc to the question stays in the editor (and the
// next Esc asks again), Enter leaves. With no change, Esc leaves at once.
TEST(PatchEditor, LeavingWithChangesNotKeptAsksOnceAndEscStays) {
  rig::Rig r;
  rig::InputScript keys(r, 50000, 100000);
  int questions = 0;
  std::string stayed;
  keys.key(kTab).key(kTab).down(13).ext(rig::kRight).esc();
  r.term.key_when([&] { return r.screen_contains("Changes not kept. Leave ? Enter=Yes Esc=No") && ++questions; }, 27);
  r.term.key_when([&] { return !r.screen_contains("Enter=Yes") && (stayed = r.screen_text(), true); }, 27);
  r.term.key_when([&] { return r.screen_contains("Changes not kept. Leave ? Enter=Yes Esc=No") && ++questions; }, 13);
  EXPECT_EQ(run_editor(r, chosen_patch()).reason, Halt::Reason::Returned);
  EXPECT_EQ(questions, 2);
  EXPECT_NE(stayed.find("cutoff                 72"), std::string::npos) << stayed;
  EXPECT_EQ(patch_unsaved, 1);
  // The records the disk menu's PATCH SAVE writes are the edited patch's.
  Bytes edited = chosen_patch();
  edited[13] = 72;
  const Bytes vce = vce_of(edited);
  EXPECT_EQ(Bytes(&rx_patch[0][0], &rx_patch[0][0] + 261), Bytes(vce.begin(), vce.begin() + 261));

  rig::Rig unchanged;
  unchanged.term.key_when([&] { return unchanged.screen_contains("Lower P2"); }, 27);
  EXPECT_EQ(run_editor(unchanged, chosen_patch()).reason, Halt::Reason::Returned);
  EXPECT_FALSE(unchanged.screen_contains("Enter=Yes"));
}

constexpr uint8_t kF8 = 66, kF9 = 67;

Bytes held_patch() { return Bytes(&patch_rows[0][0], &patch_rows[0][0] + kPatchBytes); }

// F8 N on the patch page: the patch name typed over in place; '_', which the instrument has
// not got, is refused on the foot row and not taken. Two letters changed go as two
// one-byte DT1s at 00-03-00 and 00-03-01; F5 sends both back.
TEST(PatchEditor, ThePatchNameIsTypedInPlaceInTheInstrumentsCharacters) {
  rig::Rig r;
  rig::InputScript keys(r, 50000, 100000);
  std::string refused;
  keys.ext(kF8).key('n').key('A').key('_');
  r.term.key_when([&] { return r.screen_contains("is none of") && (refused = r.row_text(24), true); }, 'b');
  rig::InputScript more(r, 50000, 3000000);
  more.enter().wait(200000).ext(kF5).wait(200000).esc();
  run_editor(r, chosen_patch());
  EXPECT_NE(refused.find("patch.name: A "), std::string::npos) << refused;
  EXPECT_NE(refused.find("'_' is none of A-Z a-z 0-9 - and space"), std::string::npos) << refused;
  std::vector<Bytes> got;
  for (const Dt1& m : messages(r.wire)) got.push_back(m.bytes);
  // A is code 1, b code 28.
  EXPECT_EQ(got, (std::vector<Bytes>{one_parameter_dt1(384, 1), one_parameter_dt1(385, 28), one_parameter_dt1(384, 0),
                                     one_parameter_dt1(385, 0)}));
  EXPECT_EQ(held_patch(), chosen_patch());
}

// F8 S swaps the tones (bytes 0-191 and 192-383), F8 U copies the upper over the lower,
// each a step of many bytes sent as the whole patch, two DT1; F5 twice gives the patch as
// it came back.
TEST(PatchEditor, TonesAreSwappedAndCopiedAndUndoneWhole) {
  Bytes p = chosen_patch();
  for (int i = 192; i < 384; ++i) p[i] = 2;  // a lower tone unlike the upper
  rig::Rig r;
  rig::InputScript keys(r, 50000, 100000);
  Bytes swapped, copied;
  keys.ext(kF8).key('s').wait(300000).key(8);
  r.term.key_when([&] { return (swapped = held_patch(), true); }, 0, kF8);
  keys.key('u').wait(300000).key(8);
  r.term.key_when([&] { return (copied = held_patch(), true); }, 0, kF5);
  keys.wait(300000).ext(kF5).wait(300000).key(27);
  run_editor(r, p);
  Bytes want_swapped = p;
  std::copy(p.begin(), p.begin() + 192, want_swapped.begin() + 192);
  std::copy(p.begin() + 192, p.begin() + 384, want_swapped.begin());
  EXPECT_EQ(swapped, want_swapped);
  Bytes want_copied = want_swapped;
  std::copy(want_swapped.begin(), want_swapped.begin() + 192, want_copied.begin() + 192);
  EXPECT_EQ(copied, want_copied);
  EXPECT_EQ(held_patch(), p);
  const std::vector<Dt1> sent = messages(r.wire);
  ASSERT_EQ(sent.size(), 8u) << "the swap, the copy and two undos, each as two messages";
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].bytes.size(), (i % 2 ? 192u : 256u) + 10u) << i;
}

// F8 B on the lower tone's page: patch 5 of the bank's upper tone comes in as the lower one.
TEST(PatchEditor, ATonesComesFromAnotherPatchOfTheBank) {
  rig::Rig r;
  Typist keys(r);
  keys.key(kTab).key(kTab).key(kTab).key(kTab).ext(kF8).key('b').line("5").key('u').key(8);
  static Bytes in_bank, after_take;
  r.term.key_when([&] { return (after_take = held_patch(), true); }, 0, kF5);  // and undone
  keys.wait(500000).esc();
  const Halt h = r.run([] {
    midi_ready();
    fill_dumped_bank(bank_image, 3);
    in_bank.assign(kPatchBytes, 0);
    for (int k = 0; k < kPatchBytes; ++k) in_bank[k] = bank_image[patch_byte_offset(4, k)];
    bank_ready = 1;
    const Bytes p = chosen_patch();
    std::memcpy(&patch_rows[0][0], p.data(), p.size());
    patch_ready = 1;
    edit_held_patch();
  });
  EXPECT_EQ(h.reason, Halt::Reason::Returned);
  Bytes want = chosen_patch();
  std::copy(in_bank.begin(), in_bank.begin() + 192, want.begin() + 192);
  EXPECT_EQ(after_take, want);
  EXPECT_EQ(held_patch(), chosen_patch()) << "F5 did not undo the take";
}

// F9 randomizes around the patch from a seed it tells: the same seed through the same
// function gives the same bytes, every value is in range, the name is kept; F5 undoes it.
TEST(PatchEditor, RandomizeOnAKeyTellsItsSeedAndIsUndone) {
  rig::Rig r;
  rig::InputScript keys(r, 50000, 100000);
  std::string said;
  Bytes made;
  keys.ext(kF9).wait(500000).key(8);
  r.term.key_when([&] { return r.screen_contains("with seed") && (said = r.row_text(24), made = held_patch(), true); },
                  0, kF5);
  keys.wait(500000).key(27);
  run_editor(r, chosen_patch());
  const size_t at = said.find("Randomized with seed ");
  ASSERT_NE(at, std::string::npos) << said;
  const uint64_t seed = std::stoull(said.substr(at + 21));
  d50::Patch from;
  const Bytes p = chosen_patch();
  std::copy(p.begin(), p.end(), from.begin());
  const d50::Patch again = d50::randomize(seed, &from, 0.5, d50::group_bit("names"), "");
  EXPECT_EQ(made, Bytes(again.begin(), again.end()));
  EXPECT_NE(made, p);
  EXPECT_TRUE(d50::values_past_range(d50::PatchView(made.data(), kPatchBytes)).empty());
  EXPECT_TRUE(std::equal(p.begin() + 384, p.begin() + 402, made.begin() + 384)) << "the name changed";
  EXPECT_EQ(held_patch(), p);
}

// The right button plays a note while held, as in every list: the key from the pointer's
// column (39 + 21), the velocity from its height ((250 - 155) / 2); it stops on release.
TEST(PatchEditor, TheRightButtonPlaysANoteAsInEveryList) {
  rig::Rig r;
  rig::InputScript keys(r, 50000, 100000);
  keys.pointer(39 * 8 + 3, 19 * 8 + 3, 2).wait(100000).pointer(39 * 8 + 3, 19 * 8 + 3, 0).wait(100000).esc();
  EXPECT_EQ(run_editor(r, chosen_patch()).reason, Halt::Reason::Returned);
  const Bytes sent = r.wire.sent_bytes();
  const Bytes on = {0xB0, 0x90, 60, 0x00, 0xB0, 0x90, 60, 47};
  ASSERT_GE(sent.size(), on.size());
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 8), on);
  EXPECT_EQ(Bytes(sent.begin() + 8, sent.begin() + 12), (Bytes{0xB0, 0x90, 60, 0x00})) << "no note off";
}

// A bank held (a dump's bytes, seed 1) and the chosen patch, as the editor finds them.
void hold_bank_and_chosen_patch() {
  fill_dumped_bank(bank_image, 1);
  build_name_table(bank_image, name_table);
  bank_ready = 1;
  const Bytes p = chosen_patch();
  std::memcpy(&patch_rows[0][0], p.data(), p.size());
  patch_ready = 1;
}

// Saved, then undone back to the patch as it came: the records the disk menu's PATCH SAVE
// writes are the patch held, not the one saved before the undo.
TEST_F(PatchEditorKeep, AfterASaveAndAnUndoTheDiskMenuSavesThePatchHeld) {
  rig::Rig r;
  Typist keys(r);
  keys.key(kTab).key(kTab).down(13).ext(rig::kRight).ext(kF3).line("EDITED").ext(kF5).esc();
  r.term.key_when([&] { return r.screen_contains("Changes not kept. Leave ? Enter=Yes Esc=No"); }, 13);
  EXPECT_EQ(run_editor(r, chosen_patch()).reason, Halt::Reason::Returned);
  ASSERT_EQ(held_patch(), chosen_patch());
  const Bytes vce = vce_of(chosen_patch());
  EXPECT_EQ(Bytes(&rx_patch[0][0], &rx_patch[0][0] + 261), Bytes(vce.begin(), vce.begin() + 261));
  EXPECT_EQ(Bytes(&rx_patch[1][0], &rx_patch[1][0] + 197), Bytes(vce.begin() + 261, vce.end()));
  EXPECT_EQ(patch_unsaved, 1);
}

// A patch put into the bank makes the bank held another than the synthesizer's: the
// program change listing then refuses a pick, which would play the synthesizer's patch of
// that number under the name put there. Without the put the pick plays it.
TEST_F(PatchEditorKeep, APatchPutIntoTheBankIsNotPlayedByProgramChangeAsIfTheSynthHadIt) {
  for (const uint8_t answer : {uint8_t(13), uint8_t(27)}) {
    SCOPED_TRACE(answer == 13 ? "put" : "not put");
    rig::Rig r;
    Typist keys(r);
    keys.key(kTab).key(kTab).down(13).ext(rig::kRight).ext(kF4).line("1");
    r.term.key_when([&] { return r.screen_contains("Enter=Yes"); }, answer);
    r.term.key_when([&] { return !r.screen_contains("Enter=Yes") && !r.screen_contains("Into the bank"); }, 27);
    if (answer == 27) r.term.key_when([&] { return r.screen_contains("Changes not kept"); }, 13);
    r.term.key_when([&] { return r.screen_contains("Patch : "); }, 13);  // the first name
    bool refused = false;
    r.term.key_when(
        [&] {
          refused = r.screen_contains("you must load bank first!");
          return refused || r.screen_contains("choice =");
        },
        27);
    const Halt h = r.run([] {
      midi_ready();
      hold_bank_and_chosen_patch();
      bank_in_synth = 1;
      edit_held_patch();
      run_bank_listing(program_change_picker);
    });
    EXPECT_EQ(h.reason, Halt::Reason::Returned);
    const Bytes sent = r.wire.sent_bytes();
    const bool played = std::search(sent.begin(), sent.end(), kProgramOne.begin(), kProgramOne.end()) != sent.end();
    EXPECT_EQ(played, answer == 27);
    EXPECT_EQ(refused, answer == 13);
  }
}

// An edit left unkept is the patch's only copy once another patch goes to the synthesizer:
// a patch file loaded, or a pick in the listing, takes its place only on Enter to the
// question; Esc keeps it and sends nothing.
TEST_F(PatchEditorKeep, AnEditKeptNowhereIsReplacedByAFileOrAPickOnlyWhenTheUserSaysSo) {
  const Bytes other(kPatchBytes, 5);
  write_file("OTHER.vce", vce_of(other));
  struct Case {
    const char* what;
    bool from_file;
    uint8_t answer;
  } cases[] = {
      {"file, Esc", true, 27}, {"file, Enter", true, 13}, {"pick, Esc", false, 27}, {"pick, Enter", false, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig::Rig r;
    Typist keys(r);
    keys.key(kTab).key(kTab).down(13).ext(rig::kRight).esc();
    r.term.key_when([&] { return r.screen_contains("Changes not kept"); }, 13);
    r.term.key_when([&] { return r.screen_contains(c.from_file ? "---EXIT---" : "Patch : "); }, 13);  // the first
    bool asked = false;
    r.term.key_when([&] { return asked = r.screen_contains("Unsaved patch. Replace ? Enter=Yes Esc=No"); }, c.answer);
    // Leaving once the pick has been dealt with: its keys typed ahead are dropped.
    const char* done = c.answer == 27 ? "" : c.from_file ? "Patch loaded from" : "Choice : ";
    r.term.key_when([&] { return !r.screen_contains("Enter=Yes") && r.screen_contains(done); }, 27);
    static bool from_file;
    from_file = c.from_file;
    const Halt h = r.run([] {
      midi_ready();
      hold_bank_and_chosen_patch();
      edit_held_patch();
      if (from_file) load_patch_file(video_mode);
      else run_bank_listing([] { pick_patch_loop(bank_image); });
    });
    EXPECT_EQ(h.reason, Halt::Reason::Returned);
    EXPECT_TRUE(asked);
    Bytes edited = chosen_patch();
    edited[13] = 72;
    Bytes first(kPatchBytes);
    for (int k = 0; k < kPatchBytes; ++k) first[k] = bank_image[patch_byte_offset(0, k)];
    const bool replaced = c.answer == 13;
    EXPECT_EQ(held_patch(), replaced ? (c.from_file ? other : first) : edited);
    EXPECT_EQ(patch_edited, replaced ? 0 : 1);
    if (!replaced) {
      EXPECT_EQ(messages(r.wire).size(), 1u) << "only the edit's DT1";
    }
  }
}

// A place in the bank typed away with Esc, or not typed at all, is no mistake to tell: the
// foot row shows the keys again and nothing is taken.
TEST(PatchEditor, APlacePromptLeftEmptyGoesBackToTheKeysWithoutARefusal) {
  struct Case {
    const char* what;
    std::vector<uint8_t> keys;  // after the page of upper partial 1
  } cases[] = {{"F4, Esc, Enter", {0, kF4, 'x', 27, 13}},
               {"F4, Enter", {0, kF4, 13}},
               {"F8 B, Esc, Enter", {0, kF8, 'b', '1', 27, 13}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig::Rig r;
    rig::InputScript keys(r, 50000, 100000);
    keys.key(kTab).key(kTab);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      if (c.keys[i] == 0) keys.ext(c.keys[++i]);
      else keys.key(c.keys[i]);
    }
    std::string said;
    r.term.key_when([&] { return !r.screen_contains("bank at (1-64)") && (said = r.row_text(24), true); }, 27);
    const Halt h = r.run([] {
      midi_ready();
      hold_bank_and_chosen_patch();
      edit_held_patch();
    });
    EXPECT_EQ(h.reason, Halt::Reason::Returned);
    EXPECT_EQ(said.find("no place in the bank"), std::string::npos) << said;
    EXPECT_NE(said.find("Tab page"), std::string::npos) << said;
    EXPECT_EQ(held_patch(), chosen_patch());
  }
}

}  // namespace
