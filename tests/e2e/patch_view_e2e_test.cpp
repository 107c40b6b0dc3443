// The patch view in the real binary in a real terminal, over a pseudo-terminal to a
// syxbox-sim whose bank holds values this test chose: from PICK A PATCH, F2 on the chosen
// patch shows its structure, its reverb type and its TVF envelope drawn where the values
// put it, on a monochrome display of 80 x 25.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "e2e/tmux.h"

namespace {

#define SKIP_WITHOUT_TMUX() \
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed"

constexpr int kBankTransferMs = 60000;
constexpr int kPickPatchRow = 12;

std::string seen(e2e::Syxbox& app, const e2e::SimProcess& sim) {
  const std::string log = sim.log();
  return "screen:\n" + app.tmux.capture() + "\nsimulator's log, its end:\n" +
         log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

// The screen's characters by 1-based cell, from the pane's UTF-8 text.
char32_t cell(const std::string& screen, int col, int row) {
  size_t at = 0;
  for (int r = 1; r < row && at != std::string::npos; ++r)
    at = screen.find('\n', at), at = at == std::string::npos ? at : at + 1;
  if (at == std::string::npos) return 0;
  const std::string line = screen.substr(at, screen.find('\n', at) - at);
  int c = 1;
  for (size_t i = 0; i < line.size();) {
    const unsigned char b = static_cast<unsigned char>(line[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n && i + k < line.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    if (c == col) return cp;
    i += n;
    ++c;
  }
  return ' ';  // past the line's end: blanks the pane left off
}

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

TEST(SimPtyE2e, PatchViewFromPickAPatchShowsTheChosenStructureReverbAndEnvelope) {
  SKIP_WITHOUT_TMUX();
  e2e::TempDir work;
  e2e::SimProcess sim;
  // Patch 3: upper structure 4 (partial 1 PCM, partial 2 synth, ring modulated), reverb
  // type 7, and upper partial 1's TVF envelope T1-T5 100 50 0 0 100, L1-L3 100 40 40,
  // sustain 40, end 0.
  std::vector<std::string> values = {"3:patch.name=View Test", "3:upper.common.structure=4", "3:patch.reverb.type=7"};
  const char* tvf[] = {"t1=100", "t2=50", "t3=0", "t4=0", "t5=100", "l1=100", "l2=40", "l3=40", "sustain=40", "end=0"};
  for (const char* v : tvf) values.push_back(std::string("3:upper.p1.tvf.env.") + v);
  std::vector<std::string> args;
  for (const auto& v : values) args.insert(args.end(), {"--set", v});
  ASSERT_TRUE(sim.start(work.path(), args)) << sim.errors();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), sim.pty(), "--mono"));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  ASSERT_TRUE(app.tmux.capture().find("[F2 VIEW]") != std::string::npos) << seen(app, sim);

  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kBulkDumpRow)) << seen(app, sim);
  ASSERT_TRUE(app.tmux.wait_for("3. Now press any key on PC to receive data")) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(sim.wait_for("out EOD", kBankTransferMs)) << seen(app, sim);
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);

  ASSERT_TRUE(app.choose(e2e::kMenuCol, kPickPatchRow)) << seen(app, sim);
  ASSERT_TRUE(app.tmux.wait_for("View Test")) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Down", "Down", "F2"}));
  ASSERT_TRUE(app.tmux.wait_for(" Patch  Upper  Upper P1")) << seen(app, sim);
  std::string page = app.tmux.capture();
  EXPECT_TRUE(shows(page, "View Test")) << page;
  EXPECT_TRUE(shows(page, "reverb.type                  7")) << page;
  EXPECT_TRUE(shows(page, "structure 4")) << page;
  EXPECT_TRUE(shows(page, "P1 PCM")) << page;
  EXPECT_TRUE(shows(page, "P2 SYN")) << page;
  EXPECT_TRUE(shows(page, "\u2502RM \u251C")) << page;
  EXPECT_TRUE(shows(page, "ring modulated")) << page;

  ASSERT_TRUE(app.tmux.send_keys({"PageDown", "PageDown"}));
  ASSERT_TRUE(app.tmux.wait_for(" TVF ENV ")) << seen(app, sim);
  page = app.tmux.capture();
  // The box's inner cells from column 2, row 18; the envelope from column 3. Level 100 is
  // row 18, 40 row 21, 0 row 23; T 100 is 6 columns, 50 three, the held sustain 6; each
  // move steps half way along its time.
  const struct {
    int col, row;
    char32_t ch;
  } corners[] = {{6, 23, U'\u2518'},  {6, 18, U'\u250C'},  {10, 18, U'\u2510'}, {10, 21, U'\u2514'},
                 {18, 21, U'\u2500'}, {21, 21, U'\u2510'}, {21, 23, U'\u2514'}};
  for (const auto& c : corners) EXPECT_EQ(cell(page, c.col, c.row), c.ch) << c.col << "," << c.row << "\n" << page;
  EXPECT_TRUE(shows(page, "env T 100  50   0   0 100")) << page;
  EXPECT_TRUE(shows(page, "WG  PCM")) << page;

  // Esc: the listing again, the bar where F2 found it, nothing sent; Enter sends patch 3.
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_until([](const std::string& s) { return shows(s, "Patch :") && !shows(s, "TVF ENV"); }, 5000))
      << seen(app, sim);
  EXPECT_EQ(sim.count("in  DT1"), 0) << sim.log();
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(app.tmux.wait_for("Choice : View Test")) << seen(app, sim);
  ASSERT_TRUE(sim.wait_for("in  DT1", 5000, 2)) << sim.log();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  ASSERT_TRUE(app.quit_unsaved()) << seen(app, sim);
  EXPECT_EQ(app.tmux.wait_exit(), 0);
}

// The temporary area a fresh simulator starts with, from a run of its own.
void fresh_temp_area(const e2e::TempDir& work, std::string& area) {
  e2e::SimProcess first;
  ASSERT_TRUE(first.start(work.path(), {"--dump-temp", work / "before.bin"}, "first")) << first.errors();
  ASSERT_EQ(first.stop(), 0) << first.errors();
  area = e2e::slurp(work / "before.bin");
  ASSERT_EQ(area.size(), 448u);
}

// A simulator that writes its temporary area to after.bin at its end, syxbox on it, GET
// PATCH, and F2: the editor on the patch got.
void open_editor_after_get_patch(const e2e::TempDir& work, e2e::SimProcess& sim, e2e::Syxbox& app) {
  ASSERT_TRUE(sim.start(work.path(), {"--dump-temp", work / "after.bin"})) << sim.errors();
  ASSERT_TRUE(app.start(work.path(), sim.pty()));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kGetPatchRow));
  ASSERT_TRUE(sim.wait_for("out DT1", 5000, 2)) << sim.log();
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"F2"}));
  ASSERT_TRUE(app.tmux.wait_for(" Patch  Upper  Upper P1")) << seen(app, sim);
}

// The editor after GET PATCH: three parameters typed in, each heard at once. The temporary
// area the simulator holds at the end differs from the one it started with in exactly those
// three bytes, and its log has one one-parameter DT1 for each, at its address, the gap kept.
TEST(SimPtyE2e, TheEditorChangesThreeParametersAndTheSimulatorHoldsExactlyThose) {
  SKIP_WITHOUT_TMUX();
  e2e::TempDir work;
  std::string before;
  ASSERT_NO_FATAL_FAILURE(fresh_temp_area(work, before));
  // Patch volume (patch block byte 32: 416), upper partial 1's TVF cutoff (byte 13) and the
  // lower tone's LFO-2 sync (lower common byte 32: 352), each set to a value it has not.
  auto other = [&](int byte, int a, int b) { return static_cast<uint8_t>(before[byte]) == a ? b : a; };
  const std::map<int, int> want = {{416, other(416, 77, 78)}, {13, other(13, 42, 43)}, {352, other(352, 1, 0)}};

  e2e::SimProcess sim;
  e2e::Syxbox app;
  ASSERT_NO_FATAL_FAILURE(open_editor_after_get_patch(work, sim, app));
  auto type = [&](int value) {
    std::vector<std::string> keys;
    for (char c : std::to_string(value)) keys.push_back(std::string(1, c));
    keys.push_back("Enter");
    return app.tmux.send_keys(keys);
  };
  // The patch page's 15th cell is the volume; the cursor keeps its place across pages, one
  // up from it on a partial's page is the cutoff, and on a tone's page it is LFO-2's sync.
  std::vector<std::string> down(14, "Down");
  ASSERT_TRUE(app.tmux.send_keys(down));
  ASSERT_TRUE(type(want.at(416)));
  ASSERT_TRUE(sim.wait_for("in  DT1", 5000, 1)) << sim.log();
  ASSERT_TRUE(app.tmux.send_keys({"Tab", "Tab", "Up"}));
  ASSERT_TRUE(app.tmux.wait_for(" Upper P1 ")) << seen(app, sim);
  ASSERT_TRUE(type(want.at(13)));
  ASSERT_TRUE(sim.wait_for("in  DT1", 5000, 2)) << sim.log();
  ASSERT_TRUE(app.tmux.send_keys({"Tab", "Tab"}));
  ASSERT_TRUE(app.tmux.wait_for("lfo2.sync")) << seen(app, sim);
  ASSERT_TRUE(type(want.at(352)));
  ASSERT_TRUE(sim.wait_for("in  DT1", 5000, 3)) << sim.log();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.tmux.wait_for("Changes not kept. Leave ? Enter=Yes Esc=No")) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  ASSERT_TRUE(app.quit_unsaved()) << seen(app, sim);
  EXPECT_EQ(app.tmux.wait_exit(), 0);
  ASSERT_EQ(sim.stop(), 0) << sim.errors();

  const std::string after = e2e::slurp(work / "after.bin");
  ASSERT_EQ(after.size(), 448u);
  std::map<int, int> changed;
  for (int i = 0; i < 448; ++i)
    if (after[i] != before[i]) changed[i] = static_cast<uint8_t>(after[i]);
  EXPECT_EQ(changed, want);
  const std::vector<std::string> dt1s = e2e::log_lines(sim.log(), "in  DT1");
  ASSERT_EQ(dt1s.size(), 3u) << sim.log();
  const char* addresses[] = {"00-03-20", "00-00-0D", "00-02-60"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dt1s[i].substr(0, 24), std::string("in  DT1 ") + addresses[i] + " data 1 ") << dt1s[i];
    EXPECT_NE(dt1s[i].find(" good"), std::string::npos) << dt1s[i];
  }
}

// Undo in the editor over the same line: two changes typed, then F5 twice; the simulator's
// temporary area ends as it started, after four one-parameter DT1s (two there, two back).
TEST(SimPtyE2e, UndoInTheEditorBringsTheOriginalBytesBackToTheSimulator) {
  SKIP_WITHOUT_TMUX();
  e2e::TempDir work;
  std::string before;
  ASSERT_NO_FATAL_FAILURE(fresh_temp_area(work, before));
  e2e::SimProcess sim;
  e2e::Syxbox app;
  ASSERT_NO_FATAL_FAILURE(open_editor_after_get_patch(work, sim, app));
  // The volume (the patch page's 15th cell, byte 416) and the reverb balance above it (415).
  const std::string volume = static_cast<uint8_t>(before[416]) == 10 ? "11" : "10";
  const std::string balance = static_cast<uint8_t>(before[415]) == 20 ? "21" : "20";
  std::vector<std::string> keys(14, "Down");
  for (char c : volume) keys.push_back(std::string(1, c));
  keys.insert(keys.end(), {"Enter", "Up"});
  for (char c : balance) keys.push_back(std::string(1, c));
  keys.push_back("Enter");
  ASSERT_TRUE(app.tmux.send_keys(keys));
  ASSERT_TRUE(sim.wait_for("in  DT1", 5000, 2)) << sim.log();
  ASSERT_TRUE(app.tmux.send_keys({"F5", "F5"}));
  ASSERT_TRUE(sim.wait_for("in  DT1", 5000, 4)) << sim.log();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  ASSERT_TRUE(app.quit_unsaved()) << seen(app, sim);
  EXPECT_EQ(app.tmux.wait_exit(), 0);
  ASSERT_EQ(sim.stop(), 0) << sim.errors();
  EXPECT_TRUE(e2e::slurp(work / "after.bin") == before) << "the temporary area is not as it came";
  std::vector<std::string> addresses;
  for (const std::string& line : e2e::log_lines(sim.log(), "in  DT1")) addresses.push_back(line.substr(0, 24));
  EXPECT_EQ(addresses, (std::vector<std::string>{"in  DT1 00-03-20 data 1 ", "in  DT1 00-03-1F data 1 ",
                                                 "in  DT1 00-03-1F data 1 ", "in  DT1 00-03-20 data 1 "}));
}

}  // namespace
