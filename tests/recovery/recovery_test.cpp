/*
 * Drives the recovery commands through the command harness and checks both their answers and the
 * files they leave on disk. Each entry is a pair in the recovery folder, an image and its meta
 * text, named after the entry's id. The fixture manages the stores, registers the commands and
 * clears the folder before each test, so tests start from an empty store. One test asks the store
 * directly, to see an entry before the command layer turns it into an answer.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "history/entry_store.hpp"
#include "support/command_harness.hpp"
#include "support/png_data_url.hpp"
#include "support/temp_dir.hpp"

namespace cvl::recovery {
// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function, local to this file, and linking would fail.
void register_commands(Dispatcher& d);
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::data_url_of;
using test::read_file;
using test::write_file;

class RecoveryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stores must be managed before the first command runs, which is the clear just below.
    h.states.manage<history::CaptureStores>();
    register_commands(h.dispatcher);
    ASSERT_TRUE(h.call("recovery_clear").ok);
    folder = *history::recovery_folder();
  }
  CommandHarness h;
  fs::path folder;
};

TEST_F(RecoveryStore, PutListRemoveClearInTheRecoveryFolder) {
  // "b1" goes in before "a1", so the listing below, with "a1" first, shows that order does not
  // follow insertion.
  ASSERT_TRUE(h.call("recovery_put", {{"id", "b1"}, {"meta", "{\"id\":\"b1\"}"}, {"image", data_url_of("PNG-b")}}).ok);
  ASSERT_TRUE(h.call("recovery_put", {{"id", "a1"}, {"meta", "{\"id\":\"a1\"}"}, {"image", data_url_of("PNG-a")}}).ok);
  EXPECT_EQ(folder.filename(), "recovery");
  EXPECT_EQ(read_file(folder / "a1.png"), "PNG-a");
  EXPECT_FALSE(fs::exists(*history::history_folder()));  // the other store is untouched

  auto list = h.call("recovery_list");
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.value.size(), 2u);
  EXPECT_EQ(list.value[0]["meta"], "{\"id\":\"a1\"}");
  EXPECT_EQ(list.value[0]["image"], data_url_of("PNG-a"));
  EXPECT_EQ(list.value[1]["meta"], "{\"id\":\"b1\"}");
  EXPECT_EQ(list.value[1]["image"], data_url_of("PNG-b"));
  // Each entry reaches the page with meta before image.
  EXPECT_TRUE(list.text.starts_with("[{\"meta\":")) << list.text.substr(0, 40);

  EXPECT_EQ(h.call("recovery_put", {{"id", "no.dots"}, {"meta", "{}"}, {"image", data_url_of("x")}}).error,
            "id de captura inválido: no.dots");
  EXPECT_EQ(h.call("recovery_put", {{"id", "c"}, {"meta", "{}"}, {"image", nullptr}}).error,
            "falta la imagen de la captura");

  ASSERT_TRUE(h.call("recovery_remove", {{"ids", {"a1"}}}).ok);
  EXPECT_EQ(h.call("recovery_list").value.size(), 1u);
  ASSERT_TRUE(h.call("recovery_clear").ok);
  // Clearing removes the folder itself. Listing then answers an empty array and does not create
  // the folder again.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(h.call("recovery_list").value, Json::array());
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RecoveryStore, EntriesListMetaThenImage) {
  ASSERT_TRUE(h.call("recovery_put", {{"id", "a"}, {"meta", "m"}, {"image", data_url_of("i")}}).ok);
  auto entries = h.states.get<history::CaptureStores>().recovery.list_entries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  // The dumped text is compared because the order of keys matters here, and comparing parsed
  // values could hide it.
  EXPECT_EQ((*entries)[0].dump(), "{\"meta\":\"m\",\"image\":\"" + data_url_of("i") + "\"}");
}

TEST_F(RecoveryStore, AnEntryWhoseImageCannotBeReadIsLeftOutAndKept) {
  ASSERT_TRUE(h.call("recovery_put", {{"id", "good"}, {"meta", "g"}, {"image", data_url_of("i")}}).ok);
  fs::create_directories(folder / "bad.png");  // listed as an image, unreadable as one
  write_file(folder / "bad.json", "never without its image");
  // Meta without an image beside it is deleted by the listing, unlike the "bad" pair, which is
  // only skipped and stays on disk.
  write_file(folder / "lone.json", "torn");
  auto list = h.call("recovery_list");
  ASSERT_EQ(list.value.size(), 1u);
  EXPECT_EQ(list.value[0]["meta"], "g");
  EXPECT_TRUE(fs::exists(folder / "bad.json"));
  EXPECT_TRUE(fs::exists(folder / "bad.png"));
  EXPECT_FALSE(fs::exists(folder / "lone.json"));
}

}  // namespace
}  // namespace cvl::recovery
