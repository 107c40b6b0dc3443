// The Debian package as `make deb` builds it, unpacked into a scratch directory: the
// programs in it run, and its dependencies were computed from their libraries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/sim_process.h"  // TempDir
#include "e2e/tmux.h"

namespace {

bool installed(const std::string& program) { return e2e::run({"sh", "-c", "command -v " + program}).status == 0; }

TEST(PackageE2e, UnpackedPackageRunsAndNamesItsLibraries) {
  for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"})
    if (!installed(tool)) GTEST_SKIP() << tool << " is not installed (Debian packages cmake, dpkg-dev)";
  e2e::TempDir work;
  // The build's own package configuration, its output here rather than in the build tree.
  const e2e::Result made = e2e::run(
      {"cpack", "-G", "DEB", "--config", std::string(SYXBOX_BUILD_DIR) + "/CPackConfig.cmake", "-B", work.path()},
      "/dev/null", 120000);
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string package;
  for (const std::string& name : work.names())
    if (name.rfind("syxbox_" SYXBOX_VERSION "_", 0) == 0 && name.ends_with(".deb")) package = work / name;
  ASSERT_NE(package, "") << made.out << testing::PrintToString(work.names());

  const e2e::Result fields = e2e::run({"dpkg-deb", "-f", package, "Package", "Version", "Depends"});
  ASSERT_EQ(fields.status, 0) << fields.err;
  EXPECT_NE(fields.out.find("Package: syxbox\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Version: " SYXBOX_VERSION "\n"), std::string::npos) << fields.out;
  for (const char* library : {"libc6", "librtmidi", "libncursesw6", "libstdc++6"})
    EXPECT_NE(fields.out.find(library), std::string::npos) << "Depends lacks " << library << ": " << fields.out;

  const std::string root = work / "root";
  ASSERT_EQ(e2e::run({"dpkg-deb", "-x", package, root}).status, 0);
  const std::string bin = root + "/usr/bin/";
  const e2e::Result version = e2e::run({bin + "syxbox", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "syxbox " SYXBOX_VERSION "\n");
  const e2e::Result sim_version = e2e::run({bin + "syxbox-sim", "--version"});
  EXPECT_EQ(sim_version.status, 0);
  EXPECT_EQ(sim_version.out, "syxbox-sim " SYXBOX_VERSION "\n");
  const e2e::Result list = e2e::run({bin + "syxbox", "--list-midi"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.err, "");
  EXPECT_NE(list.out.find("The simulated D-50: --midi sim\n"), std::string::npos) << list.out;
  EXPECT_TRUE(std::filesystem::exists(root + "/usr/share/doc/syxbox/real-midi.md"));
  // Where Debian wants the licence, in its machine-readable form: holder and terms, each
  // line of the terms indented and a blank one as " .".
  std::ifstream copyright_file(root + "/usr/share/doc/syxbox/copyright");
  ASSERT_TRUE(copyright_file) << "no /usr/share/doc/syxbox/copyright";
  std::ostringstream copyright;
  copyright << copyright_file.rdbuf();
  for (const char* line :
       {"\nFiles: *\n", "\nCopyright: 2026 The SYXBOX developers\n", "\nLicense: Expat\n Permission is hereby granted",
        "conditions:\n .\n The above copyright notice", "\n SOFTWARE.\n"})
    EXPECT_NE(copyright.str().find(line), std::string::npos) << line << " not in:\n" << copyright.str();
}

}  // namespace
