// Secret settings in settings.json: sealed in the file, plain to the store's readers, plain
// values of older files still read, and nothing about them breaks loading.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/paths.hpp"
#include "secrets/secrets.hpp"
#include "shell/settings_store.hpp"
#include "support/temp_dir.hpp"

namespace cvl::shell {
namespace {

const std::string kToken = "9f86d081884c7d659a2feaa0c55ad015";
const std::string kHeader = "Bearer s3cr3t-h3ad3r";

// Creates the folder as well, so a case can write the file by hand before any store has been
// saved.
std::filesystem::path settings_path() {
  auto dir = user_data_folder().value();
  std::filesystem::create_directories(dir);
  return dir / "settings.json";
}

class SettingsSecrets : public ::testing::Test {
 protected:
  // Removing a file that is not there is no error, so this also works for the first case. With the
  // key gone as well, a value sealed by an earlier case cannot open in a later one.
  void SetUp() override {
    std::filesystem::remove(settings_path());
    std::filesystem::remove(secrets::key_file_path().value());
  }
  // A fresh registry each time, as a new process would have; registries outlive their stores.
  std::shared_ptr<SettingsStore> open_settings() {
    registries_.push_back(std::make_unique<SettingsStores>());
    auto s = registries_.back()->load("settings.json");
    EXPECT_TRUE(s) << (s ? "" : s.error());
    return s ? *s : nullptr;
  }
  // Held by pointer, so growth of the vector moves the pointers and leaves the registries where
  // they are. They live as long as the fixture, past the stores that the test bodies hold.
  std::vector<std::unique_ptr<SettingsStores>> registries_;
};

TEST_F(SettingsSecrets, TokenWrittenNeverAppearsInTheFileAndReadsBackPlain) {
  auto s = open_settings();
  ASSERT_TRUE(s);
  s->set("agentMcpToken", kToken);
  s->set("webhookHeaderValue", kHeader);
  s->set("theme", "dark");
  ASSERT_TRUE(s->save());
  EXPECT_EQ(s->get("agentMcpToken"), Json(kToken)) << "plain in memory";

  // Read as raw text, not through a store, because a store hands the token out in plain form and
  // would hide what is on disk.
  std::string text = test::read_file(settings_path());
  EXPECT_EQ(text.find(kToken), std::string::npos);
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
  auto file = Json::parse(text);
  EXPECT_TRUE(secrets::is_sealed(file["agentMcpToken"].get<std::string>()));
  EXPECT_TRUE(secrets::is_sealed(file["webhookHeaderValue"].get<std::string>()));
  EXPECT_EQ(file["theme"], "dark") << "other keys stay plain";

  // The new registry has not loaded this file yet, so the values have to come from disk and be
  // opened there, not from the memory of the first store.
  auto again = open_settings();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get("agentMcpToken"), Json(kToken));
  EXPECT_EQ(again->get("webhookHeaderValue"), Json(kHeader));
}

TEST_F(SettingsSecrets, HandWrittenPlainTokenIsReadAndSealedAtTheNextSave) {
  test::write_file(settings_path(),
                   R"({"agentMcpEnabled": true, "agentMcpToken": ")" + kToken + R"(", "webhookHeaderValue": ""})");
  auto s = open_settings();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get("agentMcpToken"), Json(kToken));
  // An empty string is a value of its own and must not turn into an absent one.
  EXPECT_EQ(s->get("webhookHeaderValue"), Json(""));
  EXPECT_NE(test::read_file(settings_path()).find(kToken), std::string::npos) << "opening changes nothing";
  // A change to an unrelated key is enough: the save rewrites the whole file, and the token that
  // was plain in it is sealed on the way.
  s->set("language", "es");
  ASSERT_TRUE(s->save());
  EXPECT_EQ(test::read_file(settings_path()).find(kToken), std::string::npos);
  EXPECT_EQ(open_settings()->get("agentMcpToken"), Json(kToken));
}

TEST_F(SettingsSecrets, WrongTypesAndForeignFilesNeverBreakLoading) {
  test::write_file(settings_path(), R"({"agentMcpToken": 12345, "webhookHeaderValue": null, "autostart": "yes"})");
  auto s = open_settings();
  ASSERT_TRUE(s);
  // A value that is not a string comes back with its own type. The save further down must also
  // write 12345 as a number, neither sealed nor dropped.
  EXPECT_EQ(s->get("agentMcpToken"), Json(12345));
  EXPECT_EQ(s->get("webhookHeaderValue"), Json(nullptr));
  ASSERT_TRUE(s->save());
  EXPECT_EQ(Json::parse(test::read_file(settings_path()))["agentMcpToken"], 12345);

  // Other store files keep their values as they are.
  SettingsStores stores;
  // The same key name as in settings.json, to show that sealing depends on the file and not on the
  // key alone.
  auto flows = stores.load("flows.json");
  ASSERT_TRUE(flows);
  (*flows)->set("agentMcpToken", kToken);
  ASSERT_TRUE((*flows)->save());
  EXPECT_NE(test::read_file(user_data_folder().value() / "flows.json").find(kToken), std::string::npos);
}

TEST_F(SettingsSecrets, ASealedValueThatNoLongerOpensIsKeptAsideNotLostOrShown) {
  {
    auto s = open_settings();
    s->set("agentMcpToken", kToken);
    ASSERT_TRUE(s->save());
  }
  // The exact sealed text, taken from disk so that the later save can be compared with it
  // character by character.
  std::string sealed = Json::parse(test::read_file(settings_path()))["agentMcpToken"].get<std::string>();
  std::filesystem::remove(secrets::key_file_path().value());  // the key is lost

  auto s = open_settings();
  ASSERT_TRUE(s) << "loading still works";
  EXPECT_FALSE(s->get("agentMcpToken").has_value()) << "reads as absent, never as the sealed text";
  // Saving after a change to another key is the risky moment: the token reads as absent, so a save
  // built just from readable values would erase it from the file.
  s->set("theme", "light");
  ASSERT_TRUE(s->save());
  EXPECT_EQ(Json::parse(test::read_file(settings_path()))["agentMcpToken"], sealed) << "kept unchanged";

  // A new value takes the place of the text kept aside. The old key was removed above, so this
  // save seals under a new one, and a fresh registry must be able to open it.
  s->set("agentMcpToken", "fresh-token");
  ASSERT_TRUE(s->save());
  EXPECT_EQ(open_settings()->get("agentMcpToken"), Json("fresh-token"));
}

}  // namespace
}  // namespace cvl::shell
