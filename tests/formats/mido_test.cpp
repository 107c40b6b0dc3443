// Exported .syx files read by a tool we did not write: Python's mido.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "formats/bank_fixture.h"
#include "formats/formats.h"

namespace {

using namespace formats_test;
namespace fm = syxbox::formats;
namespace fs = std::filesystem;

void write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The checker's exit status and what it printed.
int mido_check(const Bytes& syx, const Bytes& expected, unsigned start, int messages, std::string& said) {
  const fs::path dir = fs::temp_directory_path() / ("syxbox-mido-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  write(dir / "out.syx", syx);
  write(dir / "expected.bin", expected);
  // Debian's own interpreter, where python3-mido is installed.
  const std::string cmd = "/usr/bin/python3 " SYXBOX_SOURCE_DIR "/tests/formats/mido_check.py " +
                          (dir / "out.syx").string() + " " + (dir / "expected.bin").string() + " " +
                          std::to_string(start) + " " + std::to_string(messages) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 256> buf;
  said.clear();
  while (p && fgets(buf.data(), buf.size(), p)) said += buf.data();
  const int status = p ? pclose(p) : -1;
  fs::remove_all(dir);
  return status;
}

TEST(SyxExportReadByMido, ABankIs136GoodSysexMessagesCarryingTheBankArea) {
  const Bytes area = known_area(11);
  const fm::Contents c = fm::read_d50(d50_file(area));
  ASSERT_TRUE(c.has_bank) << c.error;
  std::string said;
  EXPECT_EQ(0, mido_check(fm::write_syx(c.bank), area, 0x8000, 136, said)) << said;
}

TEST(SyxExportReadByMido, APatchIsTwoGoodSysexMessagesCarryingThePatch) {
  const Bytes patch = patch_bytes(known_area(12), 21);
  const fm::Contents c = fm::read_vce(vce_file(patch));
  ASSERT_TRUE(c.has_patch) << c.error;
  std::string said;
  EXPECT_EQ(0, mido_check(fm::write_syx(c.patch), patch, 0, 2, said)) << said;
}

TEST(SyxExportReadByMido, TheCheckerRefusesAWrongChecksum) {
  const Bytes area = known_area(13);
  Bytes syx = bank_syx(area);
  syx[266 * 3 + 264] ^= 0x01;
  std::string said;
  EXPECT_NE(0, mido_check(syx, area, 0x8000, 136, said));
  EXPECT_NE(std::string::npos, said.find("message 3 checksum")) << said;
}

}  // namespace
