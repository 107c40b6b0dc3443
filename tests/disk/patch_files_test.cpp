// Patch files: the two-record format both ways, the save prompt and its refusals, and the
// load loop, which sends every file picked and takes a file only whole.
#include "disk/patch_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disk/disk_rig.h"
#include "machine/pc.h"
#include "rig/messages.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/picker.h"

namespace {

using namespace syxbox;
using namespace disk_test;
using machine::Halt;

using Records = uint8_t[2][280];

Bytes write_records(const Records& rx) {
  const pc::FileHandle out = pc::file_open_write("p.vce");
  EXPECT_TRUE(write_patch_records(out, rx));
  EXPECT_TRUE(pc::file_close(out));
  return read_whole_file("p.vce");
}

class PatchRecords : public TempDirTest {};

TEST_F(PatchRecords, GotPatchSavesAs458BytesAndLoadsBackWithASecondF7) {
  Records rx, back;
  fill_got_patch(rx);
  const Bytes file = write_records(rx);
  ASSERT_EQ(file.size(), 458u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 261), bytes_of(rx[0], 261));
  EXPECT_EQ(file[260], 0xF7);
  EXPECT_EQ(Bytes(file.begin() + 261, file.end()), bytes_of(rx[1], 197));
  EXPECT_EQ(file[457], 0xF7);

  std::memset(back, 0, sizeof back);
  const pc::FileHandle in = pc::file_open_read("p.vce");
  EXPECT_TRUE(read_patch_records(in, back));
  pc::file_close(in);
  EXPECT_EQ(bytes_of(back[0], 261), bytes_of(rx[0], 261));
  EXPECT_EQ(back[0][261], 0xF7);
  EXPECT_EQ(bytes_of(back[1], 197), bytes_of(rx[1], 197));
  EXPECT_EQ(back[1][197], 0xF7);
  EXPECT_EQ(back[0][262], 0);  // nothing past the second F7h
}

TEST_F(PatchRecords, RecordOf257BytesLoadsWithF7AtItsEndAndOneMore) {
  Bytes file(257, 0x12);
  file.push_back(0xF7);
  file.insert(file.end(), 10, 0x13);
  file.push_back(0xF7);
  write_file("p.vce", file);
  Records back;
  std::memset(back, 0, sizeof back);
  const pc::FileHandle in = pc::file_open_read("p.vce");
  EXPECT_TRUE(read_patch_records(in, back));
  pc::file_close(in);
  EXPECT_EQ(back[0][256], 0x12);
  EXPECT_EQ(back[0][257], 0xF7);
  EXPECT_EQ(back[0][258], 0xF7);
  EXPECT_EQ(back[1][10], 0xF7);
  EXPECT_EQ(back[1][11], 0xF7);
}

TEST_F(PatchRecords, RecordWithoutF7IsWrittenWholeAndAnOverlongOneStaysInItsRecord) {
  Records rx;
  std::memset(rx, 0x44, sizeof rx);  // a reply cut short: no F7h anywhere
  rx[1][5] = 0xF7;
  const Bytes file = write_records(rx);
  ASSERT_EQ(file.size(), 280u + 1 + 5 + 1);
  EXPECT_EQ(file[280], 0xF7);

  Bytes overlong(300, 0x22);  // longer than a record: the rest is dropped
  overlong.push_back(0xF7);
  overlong.insert(overlong.end(), {0x01, 0x02, 0xF7});
  write_file("p.vce", overlong);
  Records back;
  std::memset(back, 0, sizeof back);
  const pc::FileHandle in = pc::file_open_read("p.vce");
  EXPECT_TRUE(read_patch_records(in, back));
  pc::file_close(in);
  EXPECT_EQ(bytes_of(back[0], 280), Bytes(280, 0x22));
  EXPECT_EQ(bytes_of(back[1], 5), (Bytes{0x01, 0x02, 0xF7, 0xF7, 0x00}));
}

TEST_F(PatchRecords, FileEndingBeforeTheSecondF7ChangesNothing) {
  const Bytes cases[] = {{}, Bytes(100, 0x11), {0x11, 0xF7}, {0x11, 0xF7, 0x22, 0x22}};
  for (const auto& file : cases) {
    SCOPED_TRACE(file.size());
    write_file("p.vce", file);
    Records rx, before;
    fill_got_patch(rx, 3);
    std::memcpy(before, rx, sizeof rx);
    const pc::FileHandle in = pc::file_open_read("p.vce");
    EXPECT_FALSE(read_patch_records(in, rx));
    pc::file_close(in);
    EXPECT_EQ(0, std::memcmp(rx, before, sizeof rx));
  }
}

// ---- The save prompt.

class SavePatch : public TempDirTest {
 protected:
  Halt save(rig::Rig& r) {
    return r.run([] {
      fill_got_patch(rx_patch);
      set_text_window(1, 1, 80, 25);
      set_text_bg(1);
      clear_text_window();
      goto_cell(3, 3);
      print_formatted("under the prompt");
      save_patch_file();
    });
  }
};

TEST_F(SavePatch, TypedNameTakesNineCharactersAndTheScreenComesBack) {
  struct Case {
    const char* typed;
    const char* file;
  } cases[] = {{"LEAD", "LEAD.vce"}, {"ABCDEFGHI", "ABCDEFGHI.vce"}, {"ABCDEFGHIJKL", "ABCDEFGHI.vce"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    rig::Rig r;
    Typist(r).line(c.typed);
    EXPECT_EQ(save(r).reason, Halt::Reason::Returned);
    EXPECT_EQ(entries(), std::vector<std::string>{c.file});
    Records rx;
    fill_got_patch(rx);
    EXPECT_EQ(read_file(c.file), write_records(rx));
    EXPECT_EQ(r.text(2, 2, 16), "under the prompt");
    EXPECT_FALSE(r.screen_contains("Name of patch"));
    std::filesystem::remove(c.file);
    std::filesystem::remove("p.vce");
  }
}

TEST_F(SavePatch, EmptyLineAndNamesLeavingTheDirectoryWriteNothing) {
  make_dir("sub");
  struct Case {
    const char* typed;
    bool message;
  } cases[] = {{"", false}, {"sub/x", true}, {"..\\x", true}, {"a?b", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    WatchedRig w;
    w.watch.watch("Name of patch to save ? ");
    w.watch.watch("invalid file name !!! ");
    Typist(w.r).line(c.typed);
    EXPECT_EQ(save(w.r).reason, Halt::Reason::Returned);
    EXPECT_TRUE(w.watch.seen("Name of patch to save ? "));
    EXPECT_EQ(w.watch.seen("invalid file name !!! "), c.message);
    EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(std::filesystem::is_empty("sub"));
    EXPECT_EQ(w.r.text(2, 2, 16), "under the prompt");
  }
}

TEST_F(SavePatch, FullDiskShowsTheWriteFailureAndKeepsTheOldFileWhole) {
  const Bytes old(100, 0x0F);
  write_file("OLD.vce", old);
  WatchedRig w;
  w.watch.watch("Now Saving OLD.vce unable to write");
  Typist(w.r).line("OLD").enter();  // and replace it
  {
    DiskFull full(200);  // under the stdio buffer: the failure comes at the flush
    EXPECT_EQ(save(w.r).reason, Halt::Reason::Returned);
  }
  EXPECT_TRUE(w.watch.seen("Now Saving OLD.vce unable to write"));
  EXPECT_EQ(read_file("OLD.vce"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"OLD.vce"});
}

// ---- The load loop.

class LoadPatch : public TempDirTest {
 protected:
  Halt load(rig::Rig& r, uint8_t ready_before = 0) {
    return r.run([this, ready_before] {
      midi_ready();
      patch_ready = ready_before;
      fill_got_patch(rx_patch, 50);
      set_text_window(3, 3, 78, 21);
      set_text_bg(1);
      set_text_fg(15);
      result_ = load_patch_file(2);
    });
  }
  static void save_patch(const char* name, int seed) {
    Records rx;
    fill_got_patch(rx, seed);
    const pc::FileHandle out = pc::file_open_write(name);
    write_patch_records(out, rx);
    pc::file_close(out);
  }
  // The data bytes of each DT1 message sent, in order.
  static std::vector<Bytes> sent_parts(rig::Rig& r) {
    std::vector<Bytes> parts;
    for (const Bytes& m : msg::sysex_messages(r.wire.sent_bytes()))
      if (m.size() >= 10) parts.emplace_back(m.begin() + 8, m.end() - 2);
    return parts;
  }
  static Bytes patch_part(int seed, int part) {
    Records rx;
    fill_got_patch(rx, seed);
    return part == 0 ? bytes_of(rx[0] + 3, 256) : bytes_of(rx[1] + 3, 192);
  }
  int result_ = -1;
};

TEST_F(LoadPatch, NoPatchFileListsExitAloneAndLeavesAtOnce) {
  for (uint8_t before : {0, 1}) {
    SCOPED_TRACE(before);
    rig::Rig r;
    Typist(r).enter();
    EXPECT_EQ(load(r, before).reason, Halt::Reason::Returned);
    EXPECT_EQ(result_, before);  // rx_patch holds what it held
    EXPECT_TRUE(r.wire.sent.empty());
  }
  rig::Rig r;
  load(r);
  EXPECT_EQ(r.text(4, 4, 12), " ---EXIT--- ");
}

TEST_F(LoadPatch, ThreeFilesPickedInTurnSendThreePatchesAndTheBarStaysOnTheLast) {
  save_patch("A.vce", 1);
  save_patch("B.vce", 2);
  save_patch("C.vce", 3);
  rig::Rig r;
  Typist(r).enter().down().enter().down().enter();
  EXPECT_EQ(load(r).reason, Halt::Reason::InputExhausted);  // still in the list
  const std::vector<Bytes> want = {patch_part(1, 0), patch_part(1, 1), patch_part(2, 0),
                                   patch_part(2, 1), patch_part(3, 0), patch_part(3, 1)};
  EXPECT_EQ(sent_parts(r), want);
  EXPECT_EQ(picker_row, 2);
  EXPECT_EQ(r.attr(4, 6), 0x71);
  EXPECT_TRUE(r.screen_contains("Patch : C.vce"));
  Records rx;
  fill_got_patch(rx, 3);
  EXPECT_EQ(bytes_of(rx_patch[0], 261), bytes_of(rx[0], 261));
}

TEST_F(LoadPatch, FileReadWholeMakesTheResultOneAndExitLeaves) {
  save_patch("A.vce", 1);
  rig::Rig r;
  Typist(r).enter().down().enter();
  EXPECT_EQ(load(r).reason, Halt::Reason::Returned);
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(patch_rows[0][0], patch_part(1, 0)[0]);
  EXPECT_EQ(patch_rows[6][63], patch_part(1, 1)[191]);
}

TEST_F(LoadPatch, IncompleteFileIsShownAndNothingIsSent) {
  write_file("CUT.vce", Bytes(200, 0x11));
  for (uint8_t before : {0, 1}) {
    SCOPED_TRACE(before);
    rig::Rig r;
    Typist(r).enter();
    load(r, before);
    EXPECT_TRUE(r.screen_contains("Patch : CUT.vce     file is incomplete !!! "));
    EXPECT_TRUE(r.wire.sent.empty());  // the synthesizer's temporary area is left alone
    Records rx;
    fill_got_patch(rx, 50);
    EXPECT_EQ(0, std::memcmp(rx_patch, rx, sizeof rx));
  }
}

// Good, refused and unopenable files picked in one call: only the good one reaches the wire.
TEST_F(LoadPatch, OnlyTheFileTakenIsSentAmongRefusedOnes) {
  write_file("BAD.vce", random_bytes(600, 9));
  write_file("CUT.vce", Bytes(200, 0x11));
  touch("GONE.vce");
  save_patch("GOOD.vce", 2);
  WatchedRig w;
  w.watch.watch(" GONE.vce ", [] { std::filesystem::remove("GONE.vce"); });  // listed, then taken away
  w.watch.watch("Patch : GONE.vce     unable to open file !!! ");
  // BAD, CUT, GONE, GOOD, then BAD again after GOOD.
  Typist(w.r).enter().down().enter().down().enter().down().enter().up().up().up().enter();
  EXPECT_EQ(load(w.r).reason, Halt::Reason::InputExhausted);  // still in the list
  EXPECT_TRUE(w.watch.seen("Patch : GONE.vce     unable to open file !!! "));
  EXPECT_TRUE(w.r.screen_contains("Patch : BAD.vce     not a patch file !!! "));
  EXPECT_EQ(sent_parts(w.r), (std::vector<Bytes>{patch_part(2, 0), patch_part(2, 1)}));
  EXPECT_EQ(result_, -1);
}

TEST_F(LoadPatch, SyxFilesAreListedAfterThePatchFilesAndAWholePatchIsTakenAndSent) {
  save_patch("A.vce", 1);
  for (int chunk : {256, 64}) {
    SCOPED_TRACE(chunk);
    Records rx;
    fill_got_patch(rx, 4);
    const Bytes file = patch_messages(rx, chunk);
    if (chunk == 256) {
      ASSERT_EQ(file.size(), 468u);  // the two messages of a get
    }
    write_file("P.syx", file);
    WatchedRig w;
    rig::Rig& r = w.r;
    w.watch.watch("Patch : P.syx     ");  // the second entry, after A.vce
    w.watch.watch("not a patch file");
    Typist(r).down().enter().down().enter();  // P.syx, then EXIT
    EXPECT_EQ(load(r).reason, Halt::Reason::Returned);
    EXPECT_TRUE(w.watch.seen("Patch : P.syx     "));
    EXPECT_FALSE(w.watch.seen("not a patch file"));
    EXPECT_EQ(result_, 1);
    EXPECT_EQ(sent_parts(r), (std::vector<Bytes>{patch_part(4, 0), patch_part(4, 1)}));
    EXPECT_EQ(bytes_of(rx_patch[0], 261), bytes_of(rx[0], 261));
    EXPECT_EQ(bytes_of(rx_patch[1], 197), bytes_of(rx[1], 197));
  }
}

TEST_F(LoadPatch, FilesHoldingNoPatchAreRefusedAndNothingTaken) {
  Records good;
  fill_got_patch(good, 5);
  const Bytes exact = write_records(good);
  std::filesystem::remove("p.vce");
  Bytes wrong_sum = exact, wrong_address = exact, long_record = exact;
  wrong_sum[259] ^= 1;
  wrong_address[262] = 1;                              // the second part at 00-01-00
  long_record.insert(long_record.begin() + 10, 0x01);  // 257 data bytes
  const Bytes syx = patch_messages(good, 256);
  Bytes syx_wrong_sum = syx;
  syx_wrong_sum[100] ^= 1;  // a data byte of the first message
  const Bytes syx_half(syx.begin(), syx.begin() + 266);
  static uint8_t bank[kBankImageBytes];
  fill_dumped_bank(bank, 1);
  const Bytes bank_syx = bank_messages(bank, 0x12);  // 36,048 bytes
  const struct {
    const char* what;
    const char* name;
    Bytes file;
    off_t sparse_size;
  } cases[] = {
      {"random bytes", "BAD.vce", random_bytes(2000, 3), 0},
      {"a wrong checksum", "BAD.vce", wrong_sum, 0},
      {"a part at a wrong address", "BAD.vce", wrong_address, 0},
      {"a record one byte long", "BAD.vce", long_record, 0},
      {"a patch, then 1 GB of nothing", "BAD.vce", exact, off_t{1} << 30},
      {"a .syx with a wrong checksum", "BAD.syx", syx_wrong_sum, 0},
      {"a .syx of the first message only", "BAD.syx", syx_half, 0},
      {"a .syx of a bank", "BAD.syx", bank_syx, 0},
      {"a patch file named .syx", "BAD.syx", exact, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(c.name, c.file);
    if (c.sparse_size) {
      ASSERT_TRUE(extend_sparse(c.name, c.sparse_size));
    }
    WatchedRig w;
    w.watch.watch("not a patch file !!! ");
    Typist(w.r).enter().down().enter();
    EXPECT_EQ(load(w.r, 1).reason, Halt::Reason::Returned);
    EXPECT_TRUE(w.watch.seen("not a patch file !!! "));
    EXPECT_EQ(result_, 1);  // the patch held before
    Records held;
    fill_got_patch(held, 50);
    EXPECT_EQ(0, std::memcmp(rx_patch, held, sizeof held));
    EXPECT_TRUE(w.r.wire.sent.empty());  // no DT1: the synthesizer's patch stays its own
    std::filesystem::remove(c.name);
  }
}

TEST_F(LoadPatch, EachPickClearsTheLastOnesFailureText) {
  write_file("BAD.vce", random_bytes(600, 9));
  write_file("CUT.vce", Bytes(200, 0x11));
  save_patch("GOOD.vce", 2);
  WatchedRig w;
  w.watch.watch("Patch : BAD.vce     not a patch file !!! ");
  w.watch.watch("Patch : CUT.vce     file is incomplete !!! ");
  Typist(w.r).enter().down().enter().down().enter();          // BAD, CUT, then GOOD
  EXPECT_EQ(load(w.r).reason, Halt::Reason::InputExhausted);  // still in the list
  EXPECT_TRUE(w.watch.seen("Patch : BAD.vce     not a patch file !!! "));
  EXPECT_TRUE(w.watch.seen("Patch : CUT.vce     file is incomplete !!! "));
  EXPECT_EQ(w.r.text(31, 2, 47), "Patch : GOOD.vce" + std::string(31, ' '));
}

TEST_F(LoadPatch, ResultAfterOnlyFailedReadsIsThePatchHeldBefore) {
  write_file("CUT.vce", Bytes(200, 0x11));
  for (uint8_t before : {0, 1}) {
    SCOPED_TRACE(before);
    rig::Rig r;
    Typist(r).enter().down().enter();
    EXPECT_EQ(load(r, before).reason, Halt::Reason::Returned);
    EXPECT_EQ(result_, before);
  }
}

TEST_F(LoadPatch, LongHostNameIsShownShortenedAndOpenedWhole) {
  save_patch("a_long_patch_name.vce", 7);
  rig::Rig r;
  Typist(r).enter();
  load(r);
  EXPECT_EQ(r.text(4, 4, 14), " a_long_patc~ ");
  EXPECT_TRUE(r.screen_contains("Patch : a_long_patc~"));
  EXPECT_EQ(sent_parts(r), (std::vector<Bytes>{patch_part(7, 0), patch_part(7, 1)}));
}

// Whatever position another list left, the list starts on its first file.
TEST_F(LoadPatch, ListStartsOnItsFirstFileWhereverTheLastListLeftTheBar) {
  save_patch("A.vce", 1);
  rig::Rig r;
  Typist(r).enter().down().enter();  // A.vce, then EXIT
  const Halt h = r.run([this] {
    midi_ready();
    picker_row = 12;  // past the list
    set_text_window(3, 3, 78, 21);
    result_ = load_patch_file(2);
  });
  EXPECT_EQ(h.reason, Halt::Reason::Returned);
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(sent_parts(r), (std::vector<Bytes>{patch_part(1, 0), patch_part(1, 1)}));
}

}  // namespace
