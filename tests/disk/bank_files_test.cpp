// Bank files: the record format both ways, the save prompt and its refusals, the file list
// and the load, which takes a file only whole.
#include "disk/bank_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bank/bank_image.h"
#include "disk/disk_rig.h"
#include "machine/pc.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/picker.h"

namespace {

using namespace syxbox;
using namespace disk_test;
using machine::Halt;

// The file a complete dumped bank makes: records of 260, the last of 132, two empty ones.
Bytes expected_file(const uint8_t* bank) {
  Bytes out;
  for (int j = 0; j < kSlotCount; ++j) {
    const int n = j == 135 ? 132 : 260;
    out.insert(out.end(), bank + j * kSlotBytes, bank + j * kSlotBytes + n);
    out.push_back(0xF7);
  }
  out.push_back(0xF7);
  out.push_back(0xF7);
  return out;
}

Bytes records(const std::vector<int>& lengths, uint8_t fill = 0x21) {
  Bytes out;
  for (size_t r = 0; r < lengths.size(); ++r) {
    for (int k = 0; k < lengths[r]; ++k) out.push_back(static_cast<uint8_t>((fill + r + k) & 0x7F));
    out.push_back(0xF7);
  }
  return out;
}

// A file of a bank as a dump leaves it, from `seed`; `bank` gets the image.
void save_dumped_bank(const char* name, uint8_t* bank, int seed) {
  fill_dumped_bank(bank, seed);
  const pc::FileHandle out = pc::file_open_write(name);
  write_bank_records(out, bank);
  pc::file_close(out);
}

class BankRecords : public TempDirTest {};

TEST_F(BankRecords, DumpedImageSavesAsTheTableSaysAndLoadsBackToEachMarker) {
  static uint8_t bank[kBankImageBytes], back[kBankImageBytes];
  fill_dumped_bank(bank);
  const pc::FileHandle out = pc::file_open_write("full.d50");
  ASSERT_TRUE(write_bank_records(out, bank));
  ASSERT_TRUE(pc::file_close(out));
  const Bytes file = read_file("full.d50");
  EXPECT_EQ(file.size(), 35368u + 2);
  EXPECT_EQ(file, expected_file(bank));

  std::memset(back, 0, sizeof back);
  const pc::FileHandle in = pc::file_open_read("full.d50");
  EXPECT_TRUE(read_bank_records(in, back));
  pc::file_close(in);
  for (int j = 0; j < kSlotCount; ++j) {
    const int n = j == 135 ? 133 : 260;  // up to the marker, and slot 135's F7h after it
    EXPECT_EQ(bytes_of(back + j * kSlotBytes, n), bytes_of(bank + j * kSlotBytes, n)) << "slot " << j;
  }
  EXPECT_EQ(back[135 * kSlotBytes + 131], 0xFF);
  EXPECT_EQ(back[135 * kSlotBytes + 132], 0xF7);
}

TEST_F(BankRecords, OverlongRecordFillsItsSlotAndTheNextRecordStartsTheNextSlot) {
  std::vector<int> lengths(kBankRecords, 10);
  lengths[0] = 266;
  write_file("long.d50", records(lengths));
  static uint8_t bank[kBankImageBytes];
  std::memset(bank, 0, sizeof bank);
  const pc::FileHandle in = pc::file_open_read("long.d50");
  EXPECT_TRUE(read_bank_records(in, bank));
  pc::file_close(in);
  const Bytes file = read_file("long.d50");
  EXPECT_EQ(bytes_of(bank, 260), Bytes(file.begin(), file.begin() + 260));                    // six bytes dropped
  EXPECT_EQ(bytes_of(bank + kSlotBytes, 11), Bytes(file.begin() + 267, file.begin() + 278));  // record 1 and its F7h
  EXPECT_EQ(bank[kSlotBytes + 10], 0xF7);
}

TEST_F(BankRecords, FileEndingBeforeTheLastSlotsRecordChangesNothing) {
  struct Case {
    const char* what;
    Bytes file;
    bool whole;
  };
  Bytes cut = records(std::vector<int>(135, 260));
  Bytes cut_inside = cut;
  cut_inside.insert(cut_inside.end(), 50, 0x11);  // record 135 without its F7h
  const Case cases[] = {
      {"empty", {}, false},
      {"one record", records({260}), false},
      {"135 records", cut, false},
      {"record 135 cut short", cut_inside, false},
      {"136 records, the two spare ones missing", records(std::vector<int>(136, 260)), true},
      {"138 records", records(std::vector<int>(138, 4)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("cut.d50", c.file);
    static uint8_t bank[kBankImageBytes], before[kBankImageBytes];
    fill_dumped_bank(bank, 5);
    std::memcpy(before, bank, sizeof bank);
    const pc::FileHandle in = pc::file_open_read("cut.d50");
    EXPECT_EQ(read_bank_records(in, bank), c.whole);
    pc::file_close(in);
    EXPECT_EQ(std::memcmp(bank, before, sizeof bank) != 0, c.whole);  // taken whole or not at all
  }
}

// ---- The save prompt.

class SaveBank : public TempDirTest {
 protected:
  Halt save(rig::Rig& r) {
    return r.run([] {
      fill_dumped_bank(bank_image);
      set_text_window(1, 1, 80, 25);
      save_bank_file(bank_image);
    });
  }
};

TEST_F(SaveBank, TypedNameTakesNineCharactersAndTheExtension) {
  struct Case {
    const char* typed;
    const char* file;
  } cases[] = {{"MYBANK", "MYBANK.d50"}, {"ABCDEFGHI", "ABCDEFGHI.d50"}, {"ABCDEFGHIJKL", "ABCDEFGHI.d50"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    rig::Rig r;
    Typist(r).line(c.typed);
    EXPECT_EQ(save(r).reason, Halt::Reason::Returned);
    EXPECT_EQ(entries(), std::vector<std::string>{c.file});
    static uint8_t bank[kBankImageBytes];
    fill_dumped_bank(bank);
    EXPECT_EQ(read_file(c.file), expected_file(bank));
    EXPECT_EQ(text_window().x1, 1);
    EXPECT_EQ(text_window().y2, 25);
    std::filesystem::remove(c.file);
  }
}

TEST_F(SaveBank, PromptShowsAndEmptyLineWritesNothing) {
  WatchedRig w;
  w.watch.watch("Name of Bank to save? ");
  Typist(w.r).enter();
  EXPECT_EQ(save(w.r).reason, Halt::Reason::Returned);
  EXPECT_TRUE(w.watch.seen("Name of Bank to save? "));
  EXPECT_TRUE(entries().empty());
}

TEST_F(SaveBank, NameLeavingTheDirectoryOrNeverListedIsRefusedWithAMessage) {
  make_dir("sub");
  for (const char* typed : {"sub/bank", "..\\bank", "a:b", "x*y", ".x", "...", "  "}) {
    SCOPED_TRACE(typed);
    WatchedRig w;
    w.watch.watch("invalid file name !!! ");
    Typist(w.r).line(typed);
    EXPECT_EQ(save(w.r).reason, Halt::Reason::Returned);
    EXPECT_TRUE(w.watch.seen("invalid file name !!! "));
    EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(std::filesystem::is_empty("sub"));
  }
}

TEST_F(SaveBank, FullDiskShowsTheWriteFailureAndKeepsTheOldFileWhole) {
  const Bytes old = records(std::vector<int>(138, 7));
  write_file("OLD.d50", old);
  WatchedRig w;
  w.watch.watch("unable to write");  // the text runs on into the next row
  Typist(w.r).line("OLD").enter();   // and replace it
  {
    DiskFull full(4096);
    EXPECT_EQ(save(w.r).reason, Halt::Reason::Returned);
  }
  EXPECT_TRUE(w.watch.seen("unable to write"));
  EXPECT_EQ(read_file("OLD.d50"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"OLD.d50"});
}

// A refusal stands two seconds (not the moment it used to), and a key typed under it, blind,
// is dropped rather than taken by what comes next.
TEST_F(SaveBank, RefusalStandsTwoSecondsAndDropsTheKeysTypedUnderIt) {
  const struct {
    const char* what;
    const char* typed;
    const char* text;
    bool full;
  } cases[] = {
      {"a name leaving the directory", "sub/x", "invalid file name !!! ", false},
      {"a write that fails", "NEW", "unable to write", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WatchedRig w;
    uint64_t shown_at = 0;
    w.watch.watch(c.text, [&] { shown_at = w.r.now_us(); });
    Typist(w.r).line(c.typed).wait(kKeyGapUs / 2).key('k');  // typed while the refusal stands
    bool key_left = true;
    uint64_t ended_at = 0;
    {
      std::unique_ptr<DiskFull> full = c.full ? std::make_unique<DiskFull>(4096) : nullptr;
      EXPECT_EQ(w.r.run([&] {
                     fill_dumped_bank(bank_image);
                     set_text_window(1, 1, 80, 25);
                     save_bank_file(bank_image);
                     ended_at = w.r.now_us();
                     key_left = key_waiting() != 0;
                   })
                    .reason,
                Halt::Reason::Returned);
    }
    ASSERT_TRUE(w.watch.seen(c.text));
    EXPECT_GE(ended_at - shown_at, 2000000u);
    EXPECT_FALSE(key_left);
    std::filesystem::remove("NEW.d50");
  }
}

TEST_F(SaveBank, ExistingNameIsReplacedOnlyAfterEnterWhateverItsCase) {
  const struct {
    const char* what;
    std::string answer;
    bool replaced;
  } cases[] = {
      {"Esc keeps it", "\x1b", false},
      {"Enter replaces it", "\r", true},
      {"other keys are no answer", "yn \x1b", false},
  };
  const Bytes old = records(std::vector<int>(138, 3));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("OLD.D50", old);
    const std::string question = "Replace OLD.D50 ? Enter=Yes Esc=No ";
    WatchedRig w;
    w.watch.watch(question);
    w.watch.watch("Now Saving");
    Typist t(w.r);
    t.line("old");
    for (char k : c.answer) t.key(static_cast<uint8_t>(k));
    EXPECT_EQ(save(w.r).reason, Halt::Reason::Returned);
    EXPECT_TRUE(w.watch.seen(question));
    EXPECT_EQ(w.watch.seen("Now Saving"), c.replaced);
    EXPECT_EQ(entries(), std::vector<std::string>{"OLD.D50"});  // no second file in other case
    static uint8_t bank[kBankImageBytes];
    fill_dumped_bank(bank);
    EXPECT_EQ(read_file("OLD.D50"), c.replaced ? expected_file(bank) : old);
  }
}

TEST_F(SaveBank, NewNameIsWrittenWithoutAQuestion) {
  touch("OTHER.d50");
  WatchedRig w;
  w.watch.watch("Replace");
  Typist(w.r).line("NEW");
  EXPECT_EQ(save(w.r).reason, Halt::Reason::Returned);
  EXPECT_FALSE(w.watch.seen("Replace"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"NEW.d50", "OTHER.d50"}));
}

// ---- The file list and the load.

class LoadBank : public TempDirTest {
 protected:
  // Runs the load from the disk menu's window; `before` runs first inside the machine.
  Halt load(
      rig::Rig& r, std::function<void()> before = [] {}) {
    return r.run([this, before] {
      midi_ready();
      before();
      set_text_window(3, 3, 78, 21);
      set_text_bg(1);
      set_text_fg(15);
      result_ = load_bank_file(bank_image, bank_file_name, 2);
    });
  }
  int result_ = -1;
};

TEST_F(LoadBank, NoBankFileListsExitAloneAndPickingItLoadsNothing) {
  WatchedRig w;
  w.watch.watch(" ---EXIT--- ");
  Typist(w.r).enter();
  EXPECT_EQ(load(w.r, [] { bank_ready = 1; }).reason, Halt::Reason::Returned);
  EXPECT_TRUE(w.watch.seen(" ---EXIT--- "));
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(bank_ready, 1);  // the bank held stays usable
  EXPECT_TRUE(w.r.wire.sent.empty());
}

TEST_F(LoadBank, ExitEntrySitsAtTheListsFirstCell) {
  rig::Rig r;
  load(r);  // waits in the picker
  EXPECT_EQ(r.text(4, 4, 12), " ---EXIT--- ");
  EXPECT_EQ(r.attr(4, 4), 0x71);
}

TEST_F(LoadBank, SeventyFilesListTheFirstSixtyThreeAndExitLast) {
  for (int i = 0; i < 70; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "b%02d.d50", 69 - i);  // made in reverse order
    touch(name);
  }
  touch("other.vce");
  rig::Rig r;
  load(r);
  EXPECT_EQ(r.text(4, 4, 9), " b00.d50 ");
  EXPECT_EQ(r.text(4, 19, 9), " b15.d50 ");
  EXPECT_EQ(r.text(24, 4, 9), " b16.d50 ");
  EXPECT_EQ(r.text(64, 18, 9), " b62.d50 ");
  EXPECT_EQ(r.text(64, 19, 12), " ---EXIT--- ");  // the 64th entry: column 63, row 18 of the window
  EXPECT_FALSE(r.screen_contains("b63"));
  EXPECT_EQ(r.text(4, 20, 24), " 7 more names not shown ");  // the window's bottom row
  EXPECT_FALSE(r.screen_contains("other"));
}

TEST_F(LoadBank, SyxFilesAreListedAfterTheBankFilesWithinTheSameSixtyThree) {
  for (const char* name : {"m.SYX", "Z.d50", "B.syx", "A.d50", "other.vce", "syx"}) touch(name);
  {
    rig::Rig r;
    load(r);
    EXPECT_EQ(r.text(4, 4, 7), " A.d50 ");
    EXPECT_EQ(r.text(4, 5, 7), " Z.d50 ");
    EXPECT_EQ(r.text(4, 6, 7), " B.syx ");
    EXPECT_EQ(r.text(4, 7, 7), " m.SYX ");
    EXPECT_EQ(r.text(4, 8, 12), " ---EXIT--- ");
    EXPECT_FALSE(r.screen_contains("other"));
    EXPECT_FALSE(r.screen_contains("more names"));
  }
  for (int i = 0; i < 60; ++i) touch("b" + std::to_string(10 + i) + ".d50");  // 62 bank files now
  rig::Rig r;
  load(r);
  EXPECT_EQ(r.text(64, 17, 7), " Z.d50 ");  // the 62nd entry
  EXPECT_EQ(r.text(64, 18, 7), " B.syx ");
  EXPECT_EQ(r.text(64, 19, 12), " ---EXIT--- ");
  EXPECT_FALSE(r.screen_contains("m.SYX"));
  EXPECT_EQ(r.text(4, 20, 24), " 1 more names not shown ");
}

TEST_F(LoadBank, PickedFileReplacesTheImageAndShowsItsListing) {
  static uint8_t saved[kBankImageBytes];
  save_dumped_bank("SAVED.d50", saved, 9);
  touch("ZZZ.d50");
  WatchedRig w;
  rig::Rig& r = w.r;
  w.watch.watch("Patch : SAVED.d50");
  Typist(r).enter().esc();
  EXPECT_EQ(load(r).reason, Halt::Reason::Returned);
  EXPECT_TRUE(w.watch.seen("Patch : SAVED.d50"));
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(bank_ready, 1);
  EXPECT_STREQ(bank_file_name, "SAVED.d50");
  for (int j = 0; j < kSlotCount; ++j)
    ASSERT_EQ(bytes_of(bank_image + j * kSlotBytes, j == 135 ? 133 : 260),
              bytes_of(saved + j * kSlotBytes, j == 135 ? 133 : 260));
  char names[kNameCount][kNameEntryBytes] = {};
  build_name_table(saved, names);
  EXPECT_EQ(0, std::memcmp(name_table, names, sizeof names));
  EXPECT_TRUE(r.wire.sent.empty());  // the listing was left without a pick
}

TEST_F(LoadBank, LongHostNameIsShownShortenedAndOpenedWhole) {
  static uint8_t saved[kBankImageBytes];
  save_dumped_bank("a_very_long_bank_name.d50", saved, 3);
  WatchedRig w;
  w.watch.watch(" a_very_long~ ");
  Typist(w.r).enter().esc();
  load(w.r);
  EXPECT_TRUE(w.watch.seen(" a_very_long~ "));
  EXPECT_EQ(result_, 1);
  EXPECT_STREQ(bank_file_name, "a_very_long~");
  EXPECT_EQ(bytes_of(bank_image, 260), bytes_of(saved, 260));
  EXPECT_EQ(entries(), std::vector<std::string>{"a_very_long_bank_name.d50"});  // nothing made by the short name
}

struct BankFileCase {
  const char* what;
  const char* name;
  Bytes file;
  off_t sparse_size;  // 0: as it is
  bool taken;
  bool read;  // "Now Loading" shown: not refused by its size
};

TEST_F(LoadBank, OnlyFilesHoldingABankAreTakenTheRestRefusedAndNothingTaken) {
  static uint8_t good[kBankImageBytes];
  fill_dumped_bank(good, 9);
  const Bytes exact = expected_file(good);  // the format as written out by hand
  Bytes wrong_address = exact, high_byte = exact, short_record = exact;
  wrong_address[70 * 261 + 1] = 0;  // slot 70 claims slot 64's place
  high_byte[3 * 261 + 8] = 0x90;
  short_record.erase(short_record.begin() + 10 * 261 + 3);
  const Bytes syx = bank_messages(good, 0x12), dat = bank_messages(good, 0x42);  // as a .d50, no bank slots
  ASSERT_EQ(syx.size(), 36048u);
  Bytes wrong_sum = syx, gap = syx;
  wrong_sum[40 * 266 + 100] ^= 0x01;  // a data byte of message 40: its checksum no longer matches
  gap.erase(gap.begin() + 70 * 266, gap.begin() + 71 * 266);
  uint8_t patch[2][280];
  fill_got_patch(patch, 2);
  static uint8_t other[kBankImageBytes];
  fill_dumped_bank(other, 5);
  Bytes two_banks = syx;
  const Bytes syx_other = bank_messages(other, 0x12);
  two_banks.insert(two_banks.end(), syx_other.begin(), syx_other.end());
  Bytes padded = exact, too_long = exact;
  padded.insert(padded.end(), 86, 0x1A);  // to a multiple of 128
  too_long.insert(too_long.end(), 5000, 0x00);
  Bytes tail_4000 = exact, tail_4500 = exact;  // within the size a bank file can have; the second past the margin
  tail_4000.insert(tail_4000.end(), 4000, 0x00);
  tail_4500.insert(tail_4500.end(), 4500, 0x00);
  Bytes same_twice = syx;
  same_twice.insert(same_twice.end(), syx.begin(), syx.end());
  const BankFileCase cases[] = {
      {"a bank file as the format has it", "FILE.d50", exact, 0, true, true},
      {"random bytes", "FILE.d50", random_bytes(30000), 0, false, true},
      {"DAT messages of a .syx file", "FILE.d50", dat, 0, false, true},
      {"a slot at a wrong address", "FILE.d50", wrong_address, 0, false, true},
      {"a data byte of 80h or above", "FILE.d50", high_byte, 0, false, true},
      {"a record one byte short", "FILE.d50", short_record, 0, false, true},
      {"random 1 MiB", "FILE.d50", random_bytes(1 << 20, 7), 0, false, false},
      {"a whole bank, then 2 GB of nothing", "FILE.d50", exact, off_t{2} << 30, false, false},
      {"a .syx of DT1 messages of 256 bytes", "FILE.syx", syx, 0, true, true},
      {"a .syx of DAT messages", "FILE.syx", dat, 0, true, true},
      {"a .syx with a wrong checksum", "FILE.syx", wrong_sum, 0, false, true},
      {"a .syx a message short", "FILE.syx", gap, 0, false, true},
      {"a .syx of a patch", "FILE.syx", patch_messages(patch, 256), 0, false, true},
      {"a bank file named .syx", "FILE.syx", exact, 0, false, true},
      {"a .syx bank, then 2 GB of nothing", "FILE.syx", syx, off_t{2} << 30, false, false},
      {"a .syx of two banks, one after the other", "FILE.syx", two_banks, 0, false, true},
      {"a .syx of the same bank twice", "FILE.syx", same_twice, 0, true, true},
      {"a bank file padded with 86 bytes", "FILE.d50", padded, 0, true, true},
      {"a bank file and 5000 bytes more", "FILE.d50", too_long, 0, false, false},
      {"a bank file and 4000 bytes more", "FILE.d50", tail_4000, 0, true, true},
      {"a bank file and 4500 bytes more", "FILE.d50", tail_4500, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(c.name, c.file);
    if (c.sparse_size) {
      ASSERT_TRUE(extend_sparse(c.name, c.sparse_size));
    }
    WatchedRig w;
    w.watch.watch("not a bank file !!! ");
    w.watch.watch("Now Loading");
    w.watch.watch(std::string("PRESENT BANK NAME : ") + c.name);
    // While the refusal is shown, the first row names the bank still held, the second the file.
    std::string first_row, second_row;
    w.watch.watch("not a bank file !!! ", [&] {
      first_row = w.r.text(31, 2, 33);
      second_row = w.r.text(31, 3, 45);
    });
    Typist(w.r).enter().wait(kRefusalShownUs).esc();  // once the refusal is gone: a key typed under it is dropped
    static uint8_t before[kBankImageBytes];
    EXPECT_EQ(load(w.r,
                   [] {
                     fill_dumped_bank(bank_image, 4);
                     std::memcpy(before, bank_image, sizeof before);
                     std::strcpy(bank_file_name, "HELD.d50");
                     bank_ready = 1;
                   })
                  .reason,
              Halt::Reason::Returned);
    EXPECT_EQ(result_, c.taken ? 1 : 0);
    EXPECT_EQ(w.watch.seen("not a bank file !!! "), !c.taken);
    EXPECT_EQ(w.watch.seen("Now Loading"), c.read);
    EXPECT_EQ(w.watch.seen(std::string("PRESENT BANK NAME : ") + c.name), c.taken);
    if (!c.taken) {
      EXPECT_EQ(first_row, "PRESENT BANK NAME : HELD.d50     ");
      EXPECT_EQ(second_row, (c.read ? "Now Loading " : "") + std::string(c.name) + " not a bank file !!! " +
                                std::string(c.read ? 4 : 16, ' '));
    }
    EXPECT_EQ(bank_ready, 1);
    EXPECT_STREQ(bank_file_name, c.taken ? c.name : "HELD.d50");
    EXPECT_EQ(std::memcmp(bank_image, before, sizeof before) == 0, !c.taken);
    if (c.taken) {
      for (int j = 0; j < kSlotCount; ++j)
        ASSERT_EQ(bytes_of(bank_image + j * kSlotBytes, j == 135 ? 133 : 260),
                  bytes_of(good + j * kSlotBytes, j == 135 ? 133 : 260))
            << "slot " << j;
    }
    EXPECT_TRUE(w.r.wire.sent.empty());
    std::filesystem::remove(c.name);
  }
}

TEST_F(LoadBank, IncompleteFileIsShownAndNothingOfItTaken) {
  write_file("CUT.d50", records(std::vector<int>(100, 260)));
  WatchedRig w;
  const std::string text = "Now Loading CUT.d50 file is incomplete !!! ";
  w.watch.watch(text);
  w.watch.watch("Patch : HELD.d50");                // the listing names the bank held, not the failed file
  Typist(w.r).enter().wait(kRefusalShownUs).esc();  // once the refusal is gone: a key typed under it is dropped
  static uint8_t before[kBankImageBytes];
  EXPECT_EQ(load(w.r,
                 [] {
                   fill_dumped_bank(bank_image, 4);
                   std::memcpy(before, bank_image, sizeof before);
                   std::strcpy(bank_file_name, "HELD.d50");
                   bank_ready = 1;
                 })
                .reason,
            Halt::Reason::Returned);
  EXPECT_TRUE(w.watch.seen(text));
  EXPECT_TRUE(w.watch.seen("Patch : HELD.d50"));
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(bank_ready, 1);
  EXPECT_EQ(0, std::memcmp(bank_image, before, sizeof before));
  EXPECT_STREQ(bank_file_name, "HELD.d50");
}

TEST_F(LoadBank, FileGoneBeforeItOpensShowsTheOpenFailure) {
  touch("GONE.d50");
  WatchedRig w;
  const std::string text = "GONE.d50 unable to open file !!! ";
  w.watch.watch(" GONE.d50 ", [] { std::filesystem::remove("GONE.d50"); });  // listed, then taken away
  w.watch.watch(text);
  w.watch.watch("PRESENT BANK NAME : GONE");
  Typist(w.r).enter().wait(kRefusalShownUs).esc();  // once the refusal is gone: a key typed under it is dropped
  load(w.r, [] {
    std::strcpy(bank_file_name, "HELD.d50");
    bank_ready = 1;
  });
  EXPECT_TRUE(w.watch.seen(text));
  EXPECT_FALSE(w.watch.seen("PRESENT BANK NAME : GONE"));  // not the bank held
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(bank_ready, 1);
}

// Whatever position another list left, the list starts on its first file.
TEST_F(LoadBank, ListStartsOnItsFirstFileWhereverTheLastListLeftTheBar) {
  static uint8_t saved[kBankImageBytes];
  save_dumped_bank("ONE.d50", saved, 5);
  const struct {
    int8_t row, offset;
  } left[] = {{9, 20}, {3, 0}, {0, 40}};  // past the list, a blank row of it, another column
  for (const auto& at : left) {
    SCOPED_TRACE(testing::Message() << int(at.row) << ", " << int(at.offset));
    rig::Rig r;
    Typist(r).enter().esc();
    const Halt h = load(r, [&at] {
      picker_row = at.row;
      picker_col_offset = at.offset;
    });
    EXPECT_EQ(h.reason, Halt::Reason::Returned);
    EXPECT_EQ(result_, 1);
    EXPECT_STREQ(bank_file_name, "ONE.d50");
  }
}

}  // namespace
