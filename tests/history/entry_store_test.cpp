/*
 * Tests a capture history kept as pairs of files in one folder, an image and its metadata under a
 * shared id. Most tests send commands through the dispatcher and then look at the folder; the id
 * rule and the pairing of names are also tested as plain functions. An entry exists only when both
 * files do, and listing doubles as cleanup by deleting halves left alone. That is why the last
 * test runs listings against puts in progress: an image whose metadata is still on its way must
 * survive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "core/paths.hpp"
#include "history/entry_store.hpp"
#include "support/async_call.hpp"
#include "support/command_harness.hpp"
#include "support/png_data_url.hpp"
#include "support/temp_dir.hpp"

namespace cvl::history {
void register_commands(Dispatcher& d);
namespace {

namespace fs = std::filesystem;
using test::Answer;
using test::CommandHarness;
using test::data_url_of;
using test::read_file;
using test::write_file;

// Clearing first leaves every test without a history folder, which the checks that a refused or
// read-only call creates nothing depend on. The stores are handed to the state holder before the
// first command runs.
class HistoryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    h.states.manage<CaptureStores>();
    register_commands(h.dispatcher);
    ASSERT_TRUE(h.call("history_clear").ok);
    folder = *history_folder();
  }
  Answer put(const std::string& id, const std::string& meta, std::optional<std::string> image) {
    Json args = {{"id", id}, {"meta", meta}};
    // Without an image the key is left out entirely rather than sent as null.
    if (image) args["image"] = *image;
    return h.call("history_put", args);
  }
  CommandHarness h;
  fs::path folder;
};

// The id becomes a file name, so only letters, digits, dashes and underscores pass. Without dots
// and slashes it can't name another folder or blur where the extension starts. The limit is
// inclusive: 64 bytes pass and 65 don't.
TEST(CaptureIdRule, AcceptsOneToSixtyFourSafeBytesOnly) {
  struct Case {
    std::string id;
    bool valid;
  };
  const Case cases[] = {
      {"a", true},
      {std::string(64, 'z'), true},
      {"aLp3x9-12_Z", true},
      {"", false},
      {std::string(65, 'a'), false},
      {"../x", false},
      {"a.b", false},
      {"a b", false},
      {"a/b", false},
      {"ñ", false},
      {"a\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_capture_id(c.id), c.valid) << c.id;
    // Building the path applies the same rule, so an invalid id yields an error and no path.
    auto p = capture_entry_path("/f", c.id, "png");
    if (c.valid) {
      EXPECT_EQ(p.value(), fs::path("/f") / (c.id + ".png"));
    } else {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error(), "id de captura inválido: " + c.id);
    }
  }
}

TEST_F(HistoryStore, InvalidIdsAreRefusedByEveryCommandAndNothingIsWritten) {
  for (const std::string& id : std::vector<std::string>{"../x", std::string(65, 'a'), ""}) {
    auto a = put(id, "{}", data_url_of("png"));
    EXPECT_EQ(a.error, "id de captura inválido: " + id);
    EXPECT_EQ(h.call("history_image", {{"id", id}}).error, "id de captura inválido: " + id);
    EXPECT_EQ(h.call("history_remove", {{"ids", {id}}}).error, "id de captura inválido: " + id);
  }
  // This is where "../x" would have landed if it had been joined to the folder unchecked.
  EXPECT_FALSE(fs::exists(folder.parent_path() / "x.png"));
  EXPECT_FALSE(fs::exists(folder));
}

// With both arguments wrong, the image is the one reported. The second put has an acceptable
// prefix but a body that isn't base64, and it too is refused before the folder is made.
TEST_F(HistoryStore, ABadDataUrlIsReportedBeforeABadId) {
  EXPECT_EQ(put("bad id", "{}", "data:image/jpeg;base64,AAAA").error, "data URL PNG inválida");
  EXPECT_FALSE(put("ok", "{}", "data:image/png;base64,***").ok);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(HistoryStore, PutListImageRemoveClear) {
  // The zero bytes would cut the image short wherever it was handled as a C string; the "one"
  // behind them shows that the end arrived.
  const std::string png1 = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(1000, '\0') + "one";
  const std::string meta1 = R"({"v":1,"id":"a1","ü":"x"})";
  ASSERT_TRUE(put("a1", meta1, data_url_of(png1)).ok);
  auto a0 = put("a0", "{\"v\":1,\"id\":\"a0\"}", data_url_of("not a png at all"));
  ASSERT_TRUE(a0.ok) << a0.error;
  // Stored byte for byte.
  EXPECT_EQ(read_file(folder / "a1.json"), meta1);
  EXPECT_EQ(read_file(folder / "a1.png"), png1);

  auto list = h.call("history_list");
  ASSERT_TRUE(list.ok);
  // Entries come in id order, not in the order of the puts: a1 was stored first but a0 leads. Each
  // item is the stored text itself, not a parsed object.
  EXPECT_EQ(list.value, Json::array({"{\"v\":1,\"id\":\"a0\"}", meta1}));

  auto img = h.call("history_image", {{"id", "a1"}});
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(img.value, data_url_of(png1));

  // Without an image only the metadata of an existing entry changes.
  ASSERT_TRUE(put("a1", "{\"v\":1,\"id\":\"a1\",\"n\":2}", std::nullopt).ok);
  EXPECT_EQ(read_file(folder / "a1.png"), png1);
  EXPECT_EQ(read_file(folder / "a1.json"), "{\"v\":1,\"id\":\"a1\",\"n\":2}");

  // Without an image and without a stored one nothing is written.
  EXPECT_EQ(put("a9", "{}", std::nullopt).error, "falta la imagen de la captura");
  EXPECT_FALSE(fs::exists(folder / "a9.json"));

  // An id without files counts as removed already and doesn't fail the call.
  EXPECT_TRUE(h.call("history_remove", {{"ids", {"a1", "nothing-here"}}}).ok);
  EXPECT_FALSE(fs::exists(folder / "a1.png"));
  EXPECT_FALSE(fs::exists(folder / "a1.json"));
  EXPECT_EQ(h.call("history_list").value, Json::array({"{\"v\":1,\"id\":\"a0\"}"}));

  auto missing = h.call("history_image", {{"id", "a1"}});
  EXPECT_EQ(missing.error, "No such file or directory (os error 2)");

  EXPECT_TRUE(h.call("history_clear").ok);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(h.call("history_clear").ok);  // a missing folder counts as done
  ASSERT_TRUE(put("b", "{}", data_url_of("x")).ok);  // a put makes the folder again
  EXPECT_EQ(h.call("history_list").value, Json::array({"{}"}));
}

TEST_F(HistoryStore, ListingAMissingFolderAnswersEmptyAndCreatesNothing) {
  auto a = h.call("history_list");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value, Json::array());
  EXPECT_FALSE(fs::exists(folder));
}

// Two pairs are complete, a and b; c.png and d.json are lone halves and get deleted. The other
// files don't count as entries: the extension must be lower case and come last, and a name
// starting with a dot is passed over. Such files are neither listed nor deleted.
TEST_F(HistoryStore, ListingPairsFilesAndDeletesOnlyOrphans) {
  for (std::string name : {"b.png", "b.json", "a.png", "a.json", "c.png", "d.json", "x.PNG",
                           ".a.png", "abc", "e.txt", ".png", "x.json.tmp"}) {
    write_file(folder / name, name.ends_with(".json") ? "meta " + name : "img");
  }
  // Pairing takes it for a lone image, yet the folder must outlast the cleanup and must not make
  // the listing fail.
  fs::create_directories(folder / "dir.png");  // only names count: an orphan image stem
  auto a = h.call("history_list");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value, Json::array({"meta a.json", "meta b.json"}));
  EXPECT_FALSE(fs::exists(folder / "c.png"));
  EXPECT_FALSE(fs::exists(folder / "d.json"));
  for (std::string kept : {"a.png", "b.json", "x.PNG", ".a.png", "abc", "e.txt", ".png",
                           "x.json.tmp", "dir.png"}) {
    EXPECT_TRUE(fs::exists(folder / kept)) << kept;
  }
}

// Sorting by bytes puts "B" (0x42) before "a" (0x61), and "a.b" before "ab" because "." (0x2E) is
// below "b" (0x62). Letter case also separates entries: B.png pairs with B.json, which leaves
// b.json an orphan. This function looks at names alone, so it accepts the stem "a.b" although the
// id rule refuses it.
TEST(PairCaptureFiles, SortsByBytesAndNamesOrphansByKind) {
  auto p = pair_capture_files({"b.json", "B.png", "B.json", "a.png", "ab.png", "ab.json",
                               "zz.json", "a.b.png", "a.b.json", ".json", "json", "x.pn"});
  EXPECT_EQ(p.ids, (std::vector<std::string>{"B", "a.b", "ab"}));
  ASSERT_EQ(p.orphans.size(), 3u);
  EXPECT_EQ(p.orphans[0].stem, "a");
  EXPECT_TRUE(p.orphans[0].is_image);
  EXPECT_EQ(p.orphans[1].stem, "b");
  EXPECT_FALSE(p.orphans[1].is_image);
  EXPECT_EQ(p.orphans[2].stem, "zz");
}

TEST_F(HistoryStore, UnreadableOrNonUtf8MetadataIsLeftOutAndItsFilesStay) {
  write_file(folder / "a.png", "img");
  write_file(folder / "a.json", "{\"ok\":1}");
  write_file(folder / "b.png", "img");
  // The bytes FF and FE never occur in UTF-8, so this text can't be returned as a JSON string.
  // Both files of the pair exist, so it is no orphan: the entry is skipped and its image isn't
  // lost.
  write_file(folder / "b.json", std::string("{\"x\":\"\xff\xfe\"}"));
  auto a = h.call("history_list");
  EXPECT_EQ(a.value, Json::array({"{\"ok\":1}"}));
  EXPECT_TRUE(fs::exists(folder / "b.png"));
  EXPECT_TRUE(fs::exists(folder / "b.json"));
}

TEST_F(HistoryStore, ATornEntryIsAnOrphanThatTheNextListingDeletes) {
  // A put interrupted between its two writes leaves the image alone; an interrupted atomic
  // write leaves a hidden temporary sibling. The listing removes the lone image, never lists
  // it, and leaves the temporary file for the next clear.
  ASSERT_TRUE(put("whole", "{\"w\":1}", data_url_of("img")).ok);
  write_file(folder / "torn.png", "half");
  write_file(folder / ".torn.json.123-0-1.tmp", "{");
  EXPECT_EQ(h.call("history_list").value, Json::array({"{\"w\":1}"}));
  EXPECT_FALSE(fs::exists(folder / "torn.png"));
  EXPECT_TRUE(fs::exists(folder / ".torn.json.123-0-1.tmp"));
  // The listing has deleted the lone image, so a put of metadata alone finds nothing to attach to.
  EXPECT_EQ(put("torn", "{}", std::nullopt).error, "falta la imagen de la captura");
  ASSERT_TRUE(h.call("history_clear").ok);
  EXPECT_FALSE(fs::exists(folder));
}

// Ids are checked and removed one at a time, in order. "a" is gone before the bad id is reached,
// nothing is rolled back, and "b" is never looked at.
TEST_F(HistoryStore, RemoveStopsAtTheFirstInvalidId) {
  for (std::string id : {"a", "b"}) ASSERT_TRUE(put(id, "{}", data_url_of("x")).ok);
  auto a = h.call("history_remove", {{"ids", {"a", "has space", "b"}}});
  EXPECT_EQ(a.error, "id de captura inválido: has space");
  EXPECT_FALSE(fs::exists(folder / "a.json"));
  EXPECT_TRUE(fs::exists(folder / "b.json"));
  EXPECT_TRUE(fs::exists(folder / "b.png"));
  EXPECT_FALSE(h.call("history_remove", {{"ids", "a"}}).ok);  // not an array: argument error
}

TEST_F(HistoryStore, ListingsConcurrentWithPutsLoseNothing) {
  // Listings delete lone images; a put's image must never be taken for one while its metadata
  // is on the way.
  constexpr int kWriters = 8;
  constexpr int kPerWriter = 40;
  std::atomic<bool> done{false};
  std::atomic<int> listings{0};
  // Lists without pause until all writers have finished, so that listings can fall between the two
  // writes of a put.
  std::thread lister([&] {
    while (!done.load()) {
      auto a = test::call_async(h.dispatcher, "history_list", Json::object()).get();
      EXPECT_TRUE(a.ok) << a.error;
      ++listings;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        std::string id = "w" + std::to_string(w) + "-" + std::to_string(i);
        // The id also serves as metadata and as image content, so every entry can later be traced
        // to its own put. Each thread waits for its answer before sending the next call.
        auto a = test::call_async(h.dispatcher, "history_put",
                                  {{"id", id}, {"meta", id}, {"image", data_url_of(id)}})
                     .get();
        EXPECT_TRUE(a.ok) << a.error;
      }
    });
  }
  for (auto& t : writers) t.join();
  // Set only after the writers are joined; stopping sooner would leave the last puts without a
  // competing listing.
  done = true;
  lister.join();
  // Had no listing run, the test would have shown nothing about the race.
  EXPECT_GT(listings.load(), 0);
  auto a = h.call("history_list");
  ASSERT_TRUE(a.ok);
  std::set<std::string> got;
  for (const auto& m : a.value) got.insert(m.get<std::string>());
  // 8 × 40 = 320 distinct entries: one image wrongly deleted as an orphan would make the total
  // fall short.
  EXPECT_EQ(got.size(), static_cast<std::size_t>(kWriters * kPerWriter));
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kPerWriter; ++i) {
      std::string id = "w" + std::to_string(w) + "-" + std::to_string(i);
      EXPECT_TRUE(got.count(id)) << id;
      // Listed metadata alone isn't enough; the image must be there as well and hold the content
      // of the same put.
      EXPECT_EQ(read_file(folder / (id + ".png")), id);
    }
  }
}

}  // namespace
}  // namespace cvl::history
