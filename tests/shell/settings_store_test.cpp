// The settings store: read from the data folder, saved after changes, names kept to one file.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.hpp"
#include "shell/settings_store.hpp"
#include "support/temp_dir.hpp"

namespace cvl::shell {
namespace {

// Opening a missing file succeeds with no entries. Changes mark the store dirty until save
// succeeds, and the second store reads the file back in insertion order: language before
// captureDelay.
TEST(SettingsStore, MissingFileIsEmptyAndSaveWritesIt) {
  test::TempDir dir;
  auto s = SettingsStore::open(dir / "settings.json", 100);
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)->size(), 0u);
  (*s)->set("language", "es");
  (*s)->set("captureDelay", 3);
  EXPECT_TRUE((*s)->dirty());
  ASSERT_TRUE((*s)->save());
  EXPECT_FALSE((*s)->dirty());
  auto again = SettingsStore::open(dir / "settings.json", 100);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->get("language"), Json("es"));
  EXPECT_EQ((*again)->keys(), (std::vector<std::string>{"language", "captureDelay"}));
  // An absent key gives an empty optional, not a JSON null.
  EXPECT_FALSE((*again)->get("absent").has_value());
}

// The text is cut off in the middle of an array. Opening fails and the bytes stay as they were, so
// the content can still be recovered.
TEST(SettingsStore, ABrokenFileIsRefusedNotOverwritten) {
  test::TempDir dir;
  test::write_file(dir / "settings.json", "[1,2");
  EXPECT_FALSE(SettingsStore::open(dir / "settings.json", 100));
  EXPECT_EQ(test::read_file(dir / "settings.json"), "[1,2");
}

TEST(SettingsStores, ChangesAreSavedByTheSchedulerAndNamesStayInTheDataFolder) {
  SettingsStores stores;
  std::vector<std::pair<int, std::function<void()>>> scheduled;
  // Only records the delay and the function, so the test decides when the save runs and needs no
  // waiting.
  stores.set_scheduler([&](int ms, std::function<void()> fn) { scheduled.emplace_back(ms, std::move(fn)); });
  auto s = stores.load("settings.json", 100);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(stores.load("settings.json")->get(), s->get()) << "one store per name";
  (*s)->set("a", 1);
  (*s)->set("b", 2);
  ASSERT_EQ(scheduled.size(), 1u) << "one pending save for several changes";
  EXPECT_EQ(scheduled[0].first, 100);
  auto file = *user_data_folder() / "settings.json";
  // Setting values does not touch the disk; the file appears when the recorded function runs, and
  // then holds both changes.
  EXPECT_FALSE(std::filesystem::exists(file));
  scheduled[0].second();
  EXPECT_EQ(Json::parse(test::read_file(file)), (Json{{"a", 1}, {"b", 2}}));
  // Empty names, dot names and names with a separator are refused, whether relative or absolute.
  for (const char* bad : {"", ".", "..", "../x.json", "a/b.json", "/etc/passwd"}) {
    EXPECT_FALSE(stores.load(bad)) << bad;
  }
}

}  // namespace
}  // namespace cvl::shell
