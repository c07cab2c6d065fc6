// Dragging files out of a window: which files a page may hand out, the sweep of drag folders
// left by an earlier run, and real drags on a private Xvfb from a window of this test to another
// program's drop target, the mouse driven through XTEST (xdotool) as a user's hand would.
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dragout/drag_folder.hpp"
#include "dragout/dragout.hpp"
#include "support/main_loop_programs.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace cvl::dragout {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 32 lowercase hexadecimal digits, the only form accepted after the "cvl-drag-" prefix. The name
// table below derives its too short and too long cases from it.
const std::string kHex = "0123456789abcdef0123456789abcdef";

// Writes a file into the drag folder for hex and returns its full path, so parent_path() of the
// result is the drag folder. Calls with the same temp and hex add to one folder.
fs::path make_drag_file(const fs::path& temp, const std::string& hex, const std::string& name,
                        const std::string& bytes) {
  fs::path folder = temp / ("cvl-drag-" + hex);
  fs::create_directories(folder);
  test::write_file(folder / name, bytes);
  return folder / name;
}

TEST(DragFolder, FolderNames) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"cvl-drag-" + kHex, true},
      {"cvl-drag-" + kHex.substr(1), false},             // 31 digits
      {"cvl-drag-" + kHex + "0", false},                 // 33 digits
      {"cvl-drag-0123456789ABCDEF0123456789abcdef", false},  // capitals
      {"cvl-drag-0123456789abcdeg0123456789abcdef", false},  // not hexadecimal
      {"cvl-drag-", false},
      {"cvl-drag" + kHex, false},
      {"xcvl-drag-" + kHex, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_drag_folder_name(c.name), c.ok) << c.name;
}

// Every refused file must fail for its place and not for being absent, so the files outside the
// rules are really created first. The folder in elsewhere has a valid name and only its parent is
// wrong.
TEST(DragFolder, OnlyFilesOfDragFoldersInTheTemporaryFolder) {
  test::TempDir temp("cvl-dragout-temp");
  test::TempDir elsewhere("cvl-dragout-else");
  const fs::path good = make_drag_file(temp.path(), kHex, "captura 1 ñ.png", "png");
  make_drag_file(temp.path(), kHex, "sub/inner.png", "png");
  make_drag_file(elsewhere.path(), kHex, "x.png", "png");
  fs::create_directories(temp / "cvl-drag-short");
  test::write_file(temp / "cvl-drag-short" / "x.png", "png");
  test::write_file(temp / "plain.png", "png");
  // The link lies directly inside a valid drag folder, so a check of the path's text alone would
  // accept it; only resolving the link shows that it leads outside.
  fs::create_symlink("/etc/hostname", good.parent_path() / "link.png");
  // A drag folder that is itself a link to another folder.
  const std::string other_hex = "ffffffffffffffffffffffffffffffff";
  // The link has a valid name and sits in the right temporary folder, and x.png exists behind it.
  // Only noticing that the folder itself is a link can refuse it.
  fs::create_symlink(elsewhere / ("cvl-drag-" + kHex), temp / ("cvl-drag-" + other_hex));

  auto accepted = drag_folder_of(temp.path(), good.string());
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(*accepted, good.parent_path());
  // The same file named in a roundabout way.
  EXPECT_TRUE(drag_folder_of(temp.path(), (temp / "." / ("cvl-drag-" + kHex) / "sub" / ".." / "captura 1 ñ.png").string()));

  const std::string dir = (temp / ("cvl-drag-" + kHex)).string();
  for (const std::string& refused : {
           std::string("/etc/hostname"),
           (temp / "plain.png").string(),
           (temp / "cvl-drag-short" / "x.png").string(),
           (elsewhere / ("cvl-drag-" + kHex) / "x.png").string(),
           dir + "/../plain.png",
           dir + "/../../../../../etc/hostname",
           dir + "/sub/inner.png",          // not directly inside the drag folder
           dir + "/sub",                     // a folder
           dir,                              // the drag folder itself
           dir + "/link.png",                // a link out of the folder
           (temp / ("cvl-drag-" + other_hex) / "x.png").string(),
           std::string("cvl-drag-") + kHex + "/captura 1 ñ.png",  // relative
           std::string(),
       }) {
    auto r = drag_folder_of(temp.path(), refused);
    EXPECT_FALSE(r) << refused;
    // The message must name the drag folder pattern, except for the empty path and the two
    // folders, where only the refusal is checked.
    if (!r && !refused.empty() && refused != dir + "/sub" && refused != dir) {
      EXPECT_NE(r.error().find("cvl-drag-"), std::string::npos) << refused << ": " << r.error();
    }
  }
  // A file that does not exist (any more) is refused with the system's reason.
  auto gone = drag_folder_of(temp.path(), dir + "/gone.png");
  ASSERT_FALSE(gone);
  // Error 2 is ENOENT. The folder is valid here, so the reason has to come from the file system
  // and not from the placement rules.
  EXPECT_NE(gone.error().find("(os error 2)"), std::string::npos) << gone.error();
}

// Each entry differs from a sweepable folder in one respect: age, name or being a plain file. Only
// the folder for old_hex meets all the conditions.
TEST(DragFolder, SweepTakesOnlyOldDragFoldersOfThisUser) {
  test::TempDir temp("cvl-dragout-sweep");
  const std::string old_hex = "00000000000000000000000000000001";
  const std::string fresh_hex = "00000000000000000000000000000002";
  make_drag_file(temp.path(), old_hex, "a.png", "a");
  make_drag_file(temp.path(), fresh_hex, "b.png", "b");
  fs::create_directories(temp / "cvl-drag-old-but-not-ours");
  test::write_file(temp / ("cvl-drag-" + kHex), "a file with a drag folder's name");
  fs::create_directories(temp / "unrelated");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(3);
  for (const char* name : {"cvl-drag-old-but-not-ours", "unrelated"}) fs::last_write_time(temp / name, long_ago);
  // The times are set after the files are written, since creating a file inside a folder renews
  // the folder's modification time and would make it look fresh again.
  fs::last_write_time(temp / ("cvl-drag-" + old_hex), long_ago);
  fs::last_write_time(temp / ("cvl-drag-" + kHex), long_ago);

  // Three hours is well past the two-minute limit, while the folder for fresh_hex was made moments
  // ago. The count returned covers removed folders only, hence 1.
  EXPECT_EQ(sweep_stale(temp.path(), std::chrono::minutes(2)), 1u);
  EXPECT_FALSE(fs::exists(temp / ("cvl-drag-" + old_hex)));
  for (const std::string name : {"cvl-drag-" + fresh_hex, std::string("cvl-drag-old-but-not-ours"),
                                 "cvl-drag-" + kHex, std::string("unrelated")}) {
    EXPECT_TRUE(fs::exists(temp / name)) << name;
  }
  // The facility sweeps its own temporary folder with its own delay.
  auto facility = make_dragout_facility({.temp_dir = temp.path(), .keep_after_drag = 0ms});
  EXPECT_EQ(facility->sweep_stale(), 1u);
  EXPECT_FALSE(fs::exists(temp / ("cvl-drag-" + fresh_hex)));
}

// No window is registered with this facility, so even a request with a good path ends in an error.
// That lets each case check its answer without a display.
TEST(DragOutFacility, RefusesBadRequestsAtOnce) {
  test::TempDir temp("cvl-dragout-refuse");
  const fs::path good = make_drag_file(temp.path(), kHex, "a.png", "a");
  auto facility = make_dragout_facility({.temp_dir = temp.path()});
  EXPECT_TRUE(facility->handles("drag.start"));
  EXPECT_FALSE(facility->handles("drag.stop"));
  struct Case {
    Json args;
    std::string error_part;
  } cases[] = {
      {Json::object(), "paths"},
      {{{"paths", Json::array()}}, "paths"},
      {{{"paths", "/tmp/x"}}, "paths"},
      {{{"paths", {1}}}, "paths"},
      {{{"paths", {"/etc/passwd"}}}, "cvl-drag-"},
      // One bad path refuses the whole drag.
      {{{"paths", {good.string(), "/etc/passwd"}}}, "/etc/passwd"},
      // A good path, but the calling window is unknown.
      {{{"paths", {good.string()}}}, "ventana"},
  };
  for (const auto& c : cases) {
    // The callback captures this local by reference, so the answer has to come before call()
    // returns. Comparing with 1 catches both a missing answer and a repeated one.
    int answers = 0;
    facility->call("main", "drag.start", c.args, [&](Result<Json> r) {
      ++answers;
      ASSERT_FALSE(r) << c.args.dump();
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.args.dump() << ": " << r.error();
    });
    EXPECT_EQ(answers, 1) << c.args.dump();
  }
  // A refused request must leave the files alone, even those whose own path was good.
  EXPECT_TRUE(fs::exists(good));
}

// ---- real drags -------------------------------------------------------------------------------

using test::LineProgram;
using test::pump_until;
using test::run_pumping;

// Uses the same GLib checksum as the drop target program, so the two hexadecimal strings can be
// compared directly. GLib allocates the string, which is copied and then freed here.
std::string sha256(const std::string& bytes) {
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                           bytes.size());
  std::string out = sum;
  g_free(sum);
  return out;
}

// Makes a 64x48 image of one opaque colour. The fill value is RGBA, so 0x3366ccff appears on
// screen as 0x3366cc, the value the drag test looks for under the pointer.
std::string png_bytes() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 48);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buf = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buf, &size, "png", nullptr, nullptr);
  std::string out(buf, size);
  g_free(buf);
  g_object_unref(pixbuf);
  return out;
}

// 0xRRGGBB of one pixel of the screen as shown now.
std::uint32_t screen_pixel(int x, int y) {
  GdkPixbuf* p = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  // A failed read gives a value no 24-bit colour can equal, so a caller polling for a colour just
  // keeps waiting.
  if (!p) return 0xffffffff;
  const guchar* px = gdk_pixbuf_read_pixels(p);
  // The bytes come in the order red, green, blue: 0x33, 0x66, 0xcc become 0x3366cc.
  std::uint32_t rgb = (std::uint32_t(px[0]) << 16) | (std::uint32_t(px[1]) << 8) | px[2];
  g_object_unref(p);
  return rgb;
}

// One X server and one GTK initialisation serve the whole suite, while each test gets its own
// window, temporary folder and facility. A test calls press() first and then start(), because a
// drag needs a held button; the final answer arrives in answer_ while the main loop is pumped.
class RealDrag : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto server = test::XServer::xvfb(1280, 800);
    ASSERT_TRUE(server) << server.error();
    // Ownership moves to the static pointer, which TearDownTestSuite deletes.
    server_ = server->release();
    // Must come before gtk_init_check, which connects to the display named in the environment.
    server_->export_display();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!server_) GTEST_SKIP() << "no X server";
    // The window a page would call from: its content takes the button press.
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 300, 300);
    // The window covers 0,0 to 300,300, so press() at 150,150 hits it and the later pointer
    // positions, such as 650,150, lie outside.
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    content_ = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_), content_);
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast. The
    // handler only counts, and returning FALSE lets the event go on to other handlers.
    g_signal_connect(content_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       ++*static_cast<int*>(data);
                       return FALSE;
                     }),
                     &presses_);
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       *static_cast<bool*>(data) = true;
                       return FALSE;
                     }),
                     &mapped_);
    gtk_widget_show_all(window_);
    // A press sent before the window is mapped would not reach it, so setup waits for the map
    // event.
    ASSERT_TRUE(pump_until([&] { return mapped_; }, 10s));
    // The delay is longer than the 400 ms after which the drop target reads again, and short
    // enough for the tests to wait for the removal.
    facility_ = make_dragout_facility({.temp_dir = temp_.path(), .keep_after_drag = 1500ms});
    facility_->window_created("main", window_, content_);
  }

  void TearDown() override {
    // The facility is told first and released next, while the GTK widgets it was given still
    // exist. This also ends a drag that a failed test left running.
    if (facility_) facility_->window_destroyed("main");
    facility_.reset();
    if (window_) gtk_widget_destroy(window_);
    // Let the pointer go whatever happened.
    if (server_) server_->run({"xdotool", "mouseup", "1"});
  }

  // Presses the button over the window, as the user starting a drag on a thumbnail.
  void press() {
    // The main loop runs while xdotool works, so GTK can handle the events meanwhile.
    ASSERT_TRUE(run_pumping({"xdotool", "mousemove", "150", "150", "mousedown", "1"}));
    // The facility can find a held button only after GTK has seen the press, so start() must not
    // be called earlier.
    ASSERT_TRUE(pump_until([&] { return presses_ > 0; }, 10s)) << "the window never saw the press";
  }

  // Returns the answer if one came during the call, which means a refusal in these tests, and an
  // empty optional while a drag is running. The callback stays in use after the return and fills
  // answer_ when the drag ends.
  std::optional<Result<Json>> start(const Json& args) {
    answer_.reset();
    facility_->call("main", "drag.start", args, [this](Result<Json> r) { answer_ = std::move(r); });
    return answer_;
  }

  // Null when the server could not be started, which makes SetUp skip the test.
  static inline test::XServer* server_ = nullptr;
  test::TempDir temp_{"cvl-dragout-real"};
  GtkWidget* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  bool mapped_ = false;
  int presses_ = 0;
  std::shared_ptr<DragOutFacility> facility_;
  // Shared by all start() calls of a test: a refused second request overwrites it, and the running
  // drag writes to it later.
  std::optional<Result<Json>> answer_;
};

TEST_F(RealDrag, DropTargetReadsTheFileWhichGoesSomeTimeAfter) {
  // The target's corner is at 600,100, so the pointer positions 650,150 and 700,200 used below
  // fall inside it.
  LineProgram target({CVL_DROP_TARGET, "600", "100"});
  ASSERT_TRUE(target.line("ready", 15s));
  const std::string bytes = png_bytes();
  // The space, the # and the ñ each need escaping in a URI; an unescaped # would begin a fragment
  // and cut the name short.
  const fs::path file = make_drag_file(temp_.path(), kHex, "Captura 2026 #1 ñ.png", bytes);

  press();
  EXPECT_FALSE(start({{"paths", {file.string()}}})) << "answered before the drag ended";
  // The button stays down, so this move carries the drag over the target. The pixel read next is
  // 30 to the right of the pointer, clear of the pointer's position but within the 64-pixel width
  // of the image.
  ASSERT_TRUE(run_pumping({"xdotool", "mousemove", "650", "150"}));
  // The drag shows the file's own image under the pointer.
  EXPECT_TRUE(pump_until([] { return screen_pixel(680, 150) == 0x3366cc; }, 5s))
      << std::hex << screen_pixel(680, 150);
  // The second move and the pause give the target time to accept the drag; releasing before it has
  // answered could count as a drop on nothing.
  ASSERT_TRUE(run_pumping({"xdotool", "mousemove", "700", "200", "sleep", "0.3", "mouseup", "1"}));
  ASSERT_TRUE(pump_until([&] { return answer_.has_value(); }, 15s)) << "the drag never ended";
  ASSERT_TRUE(*answer_) << answer_->error();
  // The first star opens the optional and the second the result, both checked just above.
  EXPECT_EQ(**answer_, (Json{{"outcome", "dropped"}}));
  EXPECT_TRUE(fs::exists(file)) << "removed at the drag's end";

  // The URI is percent-encoded; the target read the very bytes, and could still read them later.
  auto uri = target.line("uri ", 5s);
  ASSERT_TRUE(uri);
  // The ñ is two bytes in UTF-8, C3 B1, and so becomes two escapes; the space becomes %20 and the
  // # becomes %23.
  EXPECT_NE(uri->find("Captura%202026%20%231%20%C3%B1.png"), std::string::npos) << *uri;
  const std::string expected = " " + std::to_string(bytes.size()) + " " + sha256(bytes);
  auto received = target.line("received ", 5s);
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, "received " + file.string() + expected);
  // The target prints this 400 ms after the drop, when the drag has already ended. It would say
  // "missing" if the folder were removed without the delay.
  auto later = target.line("read-later ", 5s);
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, "read-later " + file.string() + expected);

  // Some time after, file and folder are gone.
  EXPECT_TRUE(pump_until([&] { return !fs::exists(file.parent_path()); }, 15s));
}

// A cancelled drag is a successful answer with its own outcome, not an error, and its folder is
// removed after the same delay as for a drop.
TEST_F(RealDrag, ReleasedOverNothingIsCancelledAndStillCleanedUp) {
  const fs::path file = make_drag_file(temp_.path(), kHex, "a.png", png_bytes());
  press();
  EXPECT_FALSE(start({{"paths", {file.string()}}}));
  // A second drag while one runs is refused.
  auto second = start({{"paths", {file.string()}}});
  // The refusal arrives within the call and must not disturb the first drag, which still has to
  // report its own end below.
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  // answer_ still holds the refusal; without the reset the wait below would end at once and read
  // the wrong answer.
  answer_.reset();
  // No drop target program runs in this test, and both points lie outside the test's own window,
  // so nothing can accept the release.
  ASSERT_TRUE(run_pumping({"xdotool", "mousemove", "900", "600", "sleep", "0.3", "mousemove", "950", "650",
                           "sleep", "0.3", "mouseup", "1"}));
  ASSERT_TRUE(pump_until([&] { return answer_.has_value(); }, 15s)) << "the drag never ended";
  ASSERT_TRUE(*answer_) << answer_->error();
  EXPECT_EQ(**answer_, (Json{{"outcome", "cancelled"}}));
  EXPECT_TRUE(pump_until([&] { return !fs::exists(file.parent_path()); }, 15s));
}

TEST_F(RealDrag, NeedsAHeldButtonAndQuitRemovesWaitingFolders) {
  const fs::path file = make_drag_file(temp_.path(), kHex, "a.png", "bytes");
  // press() has not been called, so the path and the window are good and the missing button is the
  // only ground for refusal.
  auto refused = start({{"paths", {file.string()}}});
  ASSERT_TRUE(refused) << "a drag without a held button must be refused at once";
  ASSERT_FALSE(*refused);
  EXPECT_NE(refused->error().find("botón"), std::string::npos) << refused->error();

  // A drag whose window goes away ends as cancelled; its folder then waits for removal, and
  // quitting removes it at once.
  facility_ = make_dragout_facility({.temp_dir = temp_.path(), .keep_after_drag = std::chrono::hours(1)});
  facility_->window_created("main", window_, content_);
  press();
  EXPECT_FALSE(start({{"paths", {file.string()}}}));
  // Only the facility is told; the GTK window itself stays. The answer is checked without pumping,
  // so it must be given within this call.
  facility_->window_destroyed("main");
  ASSERT_TRUE(answer_);
  ASSERT_TRUE(*answer_);
  EXPECT_EQ(**answer_, (Json{{"outcome", "cancelled"}}));
  // Ending the drag only puts the folder on hold, and the file must still be readable until the
  // delay passes or the program quits.
  EXPECT_TRUE(fs::exists(file));
  facility_->remove_waiting_now();
  EXPECT_FALSE(fs::exists(file.parent_path()));

  // Quitting during a drag takes that drag's folder too.
  const fs::path during = make_drag_file(temp_.path(), "0000000000000000000000000000000a", "b.png", "bytes");
  // The window was taken away from the facility above and has to be registered again. The button
  // is still down from press(), so no new press is needed.
  facility_->window_created("main", window_, content_);
  EXPECT_FALSE(start({{"paths", {during.string()}}}));
  // This time no answer has come yet, so the folder belongs to a running drag and not to the
  // waiting ones.
  facility_->remove_waiting_now();
  EXPECT_FALSE(fs::exists(during.parent_path()));
}

}  // namespace
}  // namespace cvl::dragout
