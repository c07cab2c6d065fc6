// Shared main of every native test program: the process never sees the real user's folders.
// XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR point into a fresh temporary folder that
// is removed when the program ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  cvl::test::TempDir home("cvl-test-home");
  for (const char* sub : {"data", "config", "runtime"}) {
    std::filesystem::create_directories(home.path() / sub);
  }
  std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home.path() / "runtime").c_str(), 1);
  setenv("HOME", home.path().c_str(), 1);
  return RUN_ALL_TESTS();
}
