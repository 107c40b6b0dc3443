// The patch view on the rig: a patch made here from values chosen at the bytes the
// instrument's parameter list gives, and what the screen's cells then hold.
#include "view/patch_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bank/bank_image.h"
#include "bank/bank_listing.h"
#include "disk/disk_rig.h"
#include "shell/main_menu.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/help.h"

namespace {

using namespace syxbox;
using namespace disk_test;
using machine::Halt;

// Blocks of the patch: upper partial 1 at 0, upper common at 128, lower common at 320,
// the patch at 384.
constexpr int kUpperP1 = 0, kUpperCommon = 128, kLowerCommon = 320, kPatchBlock = 384;
constexpr uint8_t kF2 = 60;

// cp437
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3, kTopLeft = 0xDA, kTopRight = 0xBF, kBottomRight = 0xD9,
                  kBottomLeft = 0xC0;

void put_name(uint8_t* at, const char* text, int chars) {
  for (int i = 0; i < chars; ++i) {
    const char c = i < static_cast<int>(std::strlen(text)) ? text[i] : ' ';
    at[i] = c == ' ' ? 0 : c >= 'A' && c <= 'Z' ? c - 'A' + 1 : c >= 'a' && c <= 'z' ? c - 'a' + 27 : 0;
  }
}

// The patch of these tests: upper structure 4 (PCM and SYN, ring modulated), lower 6 (two
// PCM, mixed), reverb type 5, and the upper partial 1's TVF envelope:
//   T1 100 T2 50 T3 0 T4 0 T5 100, L1 100 L2 40 L3 40, sustain 40, end 0.
Bytes chosen_patch() {
  Bytes p(kPatchBytes, 0);
  put_name(&p[kPatchBlock], "Fat Saw Lead", 18);
  put_name(&p[kUpperCommon], "Saw Lead", 10);
  put_name(&p[kLowerCommon], "Soft Pad", 10);
  p[kUpperCommon + 10] = 3;
  p[kLowerCommon + 10] = 5;
  p[kPatchBlock + 30] = 4;
  p[kPatchBlock + 18] = 2;                                         // key mode SPLIT
  const uint8_t tvf[] = {100, 50, 0, 0, 100, 100, 40, 40, 40, 0};  // bytes 22-31
  std::memcpy(&p[kUpperP1 + 22], tvf, sizeof tvf);
  p[kUpperP1 + 13] = 71;  // TVF cutoff
  return p;
}

std::string screen(rig::Rig& r) { return "\n" + r.screen_text(); }

// The box of the first envelope of a partial's page has its inner cells from screen column
// 2 and row 18 (1-based), and the envelope starts one cell in: time 0 is column 3. With 6
// rows a level of 100 is row 18, 40 row 21, 0 row 23; a time of 100 takes 6 columns, 50
// three, and the held sustain 6 more. Each move steps half way along its time.
TEST(PatchView, TheTvfEnvelopesCornersSitWhereItsTimesAndLevelsPutThem) {
  rig::Rig r;
  const Bytes p = chosen_patch();
  r.run([&] { draw_patch_view(p.data(), 2, 2); });
  struct Corner {
    int col, row;  // 1-based
    uint8_t ch;
  };
  const Corner corners[] = {
      {6, 23, kBottomRight}, {6, 20, kVertical},    {6, 18, kTopLeft},      // T1 to L1 100: up half way along 6
      {7, 18, kHorizontal},  {10, 18, kTopRight},   {10, 21, kBottomLeft},  // T2 50 to L2 40: down after 1 of 3
      {12, 21, kHorizontal}, {18, 21, kHorizontal},                         // T3, T4 0 and the held sustain
      {21, 21, kTopRight},   {21, 22, kVertical},   {21, 23, kBottomLeft},  // T5 100 to end 0 from column 18
      {24, 23, kHorizontal},
  };
  for (const Corner& c : corners)
    EXPECT_EQ(static_cast<uint8_t>(r.ch(c.col - 1, c.row - 1)), c.ch) << c.col << "," << c.row << screen(r);
  EXPECT_EQ(r.ch(4, 21), ' ') << screen(r);  // nothing under the attack's step
  EXPECT_EQ(r.text(2, 16, 9), " TVF ENV ") << screen(r);
  EXPECT_EQ(r.text(42, 16, 9), " TVA ENV ") << screen(r);
  // Its values, in the TVF column's envelope lines.
  EXPECT_NE(screen(r).find("env T 100  50   0   0 100"), std::string::npos) << screen(r);
  EXPECT_NE(screen(r).find("env L 100  40  40  40   0"), std::string::npos) << screen(r);
  EXPECT_NE(screen(r).find("cutoff                 71"), std::string::npos) << screen(r);
  EXPECT_NE(screen(r).find("WG  PCM"), std::string::npos) << screen(r);  // structure 4: partial 1 is PCM
}

TEST(PatchView, ThePatchPageDrawsBothStructuresAndTheReverbType) {
  rig::Rig r;
  const Bytes p = chosen_patch();
  r.run([&] { draw_patch_view(p.data(), 0, 2); });
  const std::string s = screen(r);
  EXPECT_EQ(r.text(0, 0, 7), " Patch ");
  EXPECT_EQ(r.attr(1, 0), 0x71);  // the page's tab
  EXPECT_EQ(r.text(61, 0, 18), "Fat Saw Lead      ");
  EXPECT_NE(s.find("reverb.type                  5"), std::string::npos) << s;
  EXPECT_NE(s.find("keymode                  SPLIT"), std::string::npos) << s;
  EXPECT_NE(s.find(" Upper Saw Lead  structure 4 "), std::string::npos) << s;
  EXPECT_NE(s.find(" Lower Soft Pad  structure 6 "), std::string::npos) << s;
  // Upper: partial 1 PCM, partial 2 SYN, ring modulated; lower: both PCM, mixed.
  EXPECT_EQ(r.text(3, 16, 6), "P1 PCM") << s;
  EXPECT_EQ(r.text(3, 21, 6), "P2 SYN") << s;
  EXPECT_EQ(r.text(13, 19, 5), "\xB3RM \xC3") << s;
  EXPECT_EQ(r.text(43, 16, 6), "P1 PCM") << s;
  EXPECT_EQ(r.text(43, 21, 6), "P2 PCM") << s;
  EXPECT_EQ(r.text(53, 19, 5), "\xB3 + \xC3") << s;
  EXPECT_NE(s.find("ring modulated"), std::string::npos) << s;
  EXPECT_NE(s.find("mixed"), std::string::npos) << s;
}

// Each structure's partials and joining, as the instrument's manual draws them.
TEST(PatchView, EveryStructureShowsItsPartialsAndRing) {
  const struct {
    int stored;
    const char *p1, *p2, *mix;
  } cases[] = {{0, "SYN", "SYN", " + "}, {1, "SYN", "SYN", "RM "}, {2, "PCM", "SYN", " + "}, {3, "PCM", "SYN", "RM "},
               {4, "SYN", "PCM", "RM "}, {5, "PCM", "PCM", " + "}, {6, "PCM", "PCM", "RM "}};
  for (const auto& c : cases) {
    rig::Rig r;
    Bytes p = chosen_patch();
    p[kUpperCommon + 10] = static_cast<uint8_t>(c.stored);
    r.run([&] { draw_patch_view(p.data(), 1, 2); });  // the upper tone's page
    EXPECT_EQ(r.text(43, 17, 6), std::string("P1 ") + c.p1) << c.stored << screen(r);
    EXPECT_EQ(r.text(43, 22, 6), std::string("P2 ") + c.p2) << c.stored;
    EXPECT_EQ(r.text(54, 20, 3), c.mix) << c.stored << screen(r);
  }
}

// Monochrome: white, grey and the inverse bar alone, on every page.
TEST(PatchView, MonochromeUsesOnlyWhiteGreyAndInverse) {
  for (int page = 0; page < kViewPages; ++page) {
    rig::Options o;
    o.mono = true;
    rig::Rig r(o);
    const Bytes p = chosen_patch();
    r.run([&] { draw_patch_view(p.data(), page, 3); });
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) {
        const uint8_t a = r.attr(col, row);
        ASSERT_TRUE(a == 0x0F || a == 0x07 || a == 0x70) << page << " " << col << "," << row << " " << int(a);
      }
  }
}

// Every page's cells lie on the screen, none over another, each parameter once; and all the
// parameters of the patch are on some page.
TEST(PatchView, EveryParameterHasOneCellAndNoCellsOverlap) {
  int total = 0;
  for (int page = 0; page < kViewPages; ++page) {
    ViewCell cells[kViewMaxCells];
    const int n = view_cells(page, cells);
    total += n;
    for (int i = 0; i < n; ++i) {
      EXPECT_GE(cells[i].col, 1);
      EXPECT_LE(cells[i].col + cells[i].width - 1, 80);
      EXPECT_GE(cells[i].row, 2);
      EXPECT_LE(cells[i].row, 16);  // above the boxes
      for (int j = 0; j < i; ++j)
        EXPECT_FALSE(cells[i].row == cells[j].row && cells[i].col < cells[j].col + cells[j].width &&
                     cells[j].col < cells[i].col + cells[i].width)
            << page << " " << d50::param_name(*cells[i].param) << " over " << d50::param_name(*cells[j].param);
    }
  }
  EXPECT_EQ(total, 4 * 54 + 2 * 38 + 22);  // the published list's parameters: partial, common, patch
}

// F2 in PICK A PATCH: the patch under the bar, seen and nothing sent; Esc gives the
// listing back with the bar where it was, so Enter then sends that patch.
TEST(PatchView, F2InTheListingShowsThePatchUnderTheBarAndEscKeepsThePlace) {
  rig::Rig r;
  std::string seen_page;
  Typist t(r);
  t.down(3).ext(kF2).ext(rig::kPgDn).ext(rig::kPgDn);
  bool snapped = false;
  r.term.key_when(
      [&] {
        if (snapped || !r.screen_contains("TVF ENV")) return false;
        snapped = true;
        seen_page = r.screen_text();
        return true;
      },
      27);
  r.term.key_when([&] { return snapped && r.screen_contains("Choice") == false && r.screen_contains("Patch : B.d50"); },
                  13);
  r.term.key_when([&] { return r.screen_contains("Choice : "); }, 27);
  static uint8_t bank[kBankImageBytes];
  const Halt h = r.run([] {
    midi_ready();
    fill_dumped_bank(bank_image, 2);
    std::memcpy(bank, bank_image, sizeof bank);
    const Bytes p = chosen_patch();
    for (int k = 0; k < kPatchBytes; ++k) bank_image[patch_byte_offset(3, k)] = p[k];
    build_name_table(bank_image, name_table);
    bank_ready = 1;
    std::strcpy(bank_file_name, "B.d50");
    set_text_bg(1);
    set_text_fg(15);
    run_bank_listing([] { pick_patch_loop(bank_image); });
  });
  EXPECT_EQ(h.reason, Halt::Reason::Returned);
  const std::string& page = seen_page;
  EXPECT_NE(page.find("Fat Saw Lead"), std::string::npos) << page;
  EXPECT_NE(page.find("cutoff                 71"), std::string::npos) << page;
  // One patch went out, after the view: patch 3, picked with the bar left where F2 found it.
  const Bytes sent = r.wire.sent_bytes();
  int messages = 0;
  for (uint8_t b : sent) messages += b == 0xF0;
  EXPECT_EQ(messages, 2) << "the view sent something, or the pick went elsewhere";
  const Bytes want = chosen_patch();
  EXPECT_NE(std::search(sent.begin(), sent.end(), want.begin() + 13, want.begin() + 40), sent.end());
}

// F2 in the main menu: the patch held, and Esc gives the menu back as it was; with none
// held, a notice for two seconds and nothing else.
TEST(PatchView, F2InTheMainMenuShowsThePatchHeldOrSaysThereIsNone) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "a patch held" : "none held");
    rig::Rig r;
    std::string menu, view, notice;
    r.term.key_when([&] { return r.screen_contains("GET  PATCH") && (menu = r.screen_text(), true); }, 0, kF2);
    if (held) {
      r.term.key_when([&] { return r.screen_contains("Lower P2") && (view = r.screen_text(), true); }, 27);
    } else {
      r.term.key_when([&] { return r.screen_contains("No patch held") && (notice = r.screen_text(), true); }, 'x');
    }
    const Halt h = r.run([held] {
      set_text_window(1, 1, 80, 25);
      set_text_bg(7);
      set_text_fg(0);
      draw_main_screen();
      if (held) {
        const Bytes p = chosen_patch();
        std::memcpy(&patch_rows[0][0], p.data(), p.size());
        patch_ready = 1;
      }
      main_menu_loop();
    });
    EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);
    EXPECT_EQ(r.text(19, 22, 10), " [F2 VIEW]");
    if (held) {
      EXPECT_NE(view.find("Fat Saw Lead"), std::string::npos) << view;
      EXPECT_NE(view.find("structure 4"), std::string::npos) << view;
    } else {
      EXPECT_NE(notice.find("GET PATCH or"), std::string::npos) << notice;
    }
    EXPECT_EQ(r.screen_text(), menu) << "the menu is not as it was";
  }
}

// The view's help page: F2 in the help viewer draws it, F1 in the view opens on it.
TEST(PatchView, ItsHelpPageComesOnF2InTheHelpAndOnF1InTheView) {
  rig::Rig r;
  std::string from_help, from_view, view_after;
  r.term.key_when([&] { return r.screen_contains("Page Down For More"); }, 0, kF2);
  r.term.key_when([&] { return r.screen_contains("-< Patch View >-") && (from_help = r.screen_text(), true); }, 27);
  const Halt h = r.run([] {
    set_text_window(1, 1, 80, 25);
    show_help(2);
  });
  EXPECT_EQ(h.reason, Halt::Reason::Returned);
  EXPECT_NE(from_help.find("F2 in the bank listing shows the patch under the bar"), std::string::npos) << from_help;

  rig::Rig v;
  v.term.key_when([&] { return v.screen_contains("Lower P2"); }, 0, rig::kF1);
  v.term.key_when([&] { return v.screen_contains("-< Patch View >-") && (from_view = v.screen_text(), true); }, 27);
  // reverb.type lies under the help's page: seen again, the help has gone.
  v.term.key_when(
      [&] { return !from_view.empty() && v.screen_contains("reverb.type") && (view_after = v.screen_text(), true); },
      27);
  const Halt hv = v.run([] { show_patch_view(chosen_patch().data(), 2); });
  EXPECT_EQ(hv.reason, Halt::Reason::Returned);
  EXPECT_NE(from_view.find("-< Patch View >-"), std::string::npos);
  EXPECT_NE(view_after.find("Fat Saw Lead"), std::string::npos) << "the view's first page is back after the help";
}

// A left click on "[F2 VIEW]" is F2; on the blank before it, nothing.
TEST(PatchView, AClickOnTheViewLabelOpensTheViewAsF2Does) {
  for (const int col : {19, 20, 28}) {
    rig::Rig r;
    bool viewed = false;
    Typist t(r);
    t.click_cell(col, 22);
    r.term.key_when([&] { return r.screen_contains("Lower P2") && (viewed = true); }, 27);
    r.run([] {
      set_text_window(1, 1, 80, 25);
      set_text_bg(7);
      set_text_fg(0);
      draw_main_screen();
      const Bytes p = chosen_patch();
      std::memcpy(&patch_rows[0][0], p.data(), p.size());
      patch_ready = 1;
      main_menu_loop();
    });
    EXPECT_EQ(viewed, col != 19) << col;
  }
}

// Every byte at 127, past every range: each value stands as stored, the structure and the
// envelopes are drawn as for their maxima, and nothing is drawn off its box.
TEST(PatchView, ValuesPastTheirRangesAreShownAsStoredAndDrawnAsTheMaximum) {
  const Bytes p(kPatchBytes, 127);
  for (int page = 0; page < kViewPages; ++page) {
    rig::Rig r;
    r.run([&] { draw_patch_view(p.data(), page, 2); });
    const std::string s = screen(r);
    if (page == 1) {
      EXPECT_NE(s.find("structure             128"), std::string::npos) << s;
      EXPECT_NE(s.find(" Upper  structure 128 "), std::string::npos) << s;
      EXPECT_EQ(r.text(43, 17, 6), "P1 PCM") << s;  // structure 7's partials
      EXPECT_EQ(r.text(54, 20, 3), "RM ") << s;
    }
    if (page == 2) {
      EXPECT_NE(s.find("env T 127 127 127 127 127"), std::string::npos) << s;
      // Every time at its maximum: the end's step half way along the last 6 columns.
      EXPECT_EQ(static_cast<uint8_t>(r.ch(38, 17)), kHorizontal) << s;
      EXPECT_EQ(static_cast<uint8_t>(r.ch(39, 17)), kVertical) << s;  // the box's right side
    }
  }
}

}  // namespace
