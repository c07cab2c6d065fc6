// network_is_metered against a NetworkManager stand-in on a private D-Bus daemon that the test
// starts itself (no activatable services); the system bus address is pointed at it.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "netcost/netcost.hpp"
#include "platform/network_cost.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace cvl::netcost {
namespace {

// Only the values 1 to 4 give an answer, with 1 and 3 metered and 2 and 4 not. Without a primary
// connection even those give none, as the last two rows show.
TEST(NetworkCost, NetworkManagerValuesToAnswers) {
  struct Case {
    std::uint32_t metered;
    bool primary;
    std::optional<bool> answer;
  } cases[] = {
      {0, true, std::nullopt}, {1, true, true},  {2, true, false},        {3, true, true},
      {4, true, false},        {5, true, std::nullopt}, {2, false, std::nullopt},
      {1, false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::metered_from_network_manager(c.metered, c.primary), c.answer) << c.metered;
}

// A private bus: dbus-daemon with a configuration of our own (no service activation).
class PrivateBus {
 public:
  // Starts the daemon and blocks until it has printed its address. If a step fails, the address
  // stays empty, which the test checks before it goes on.
  PrivateBus() {
    auto conf = dir_ / "bus.conf";
    std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir="
                        << dir_.path().string()
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    int out[2];
    // Returning here leaves pid_ at -1, so the destructor has nothing to stop.
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    // The child's standard output becomes the pipe, where the daemon prints its address. If the
    // program can't be run, the child exits and the pipe closes. The parent must close its own
    // write end as well, or its read would never see the end.
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execlp("dbus-daemon", "dbus-daemon", "--nofork", "--print-address=1",
               ("--config-file=" + conf.string()).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char buf[512];
    std::string line;
    ssize_t n;
    // The address may arrive in pieces, so reading goes on until a newline, the end of the pipe or
    // an error.
    while (line.find('\n') == std::string::npos && (n = ::read(out[0], buf, sizeof buf)) > 0) {
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    address_ = line.substr(0, line.find('\n'));
  }
  ~PrivateBus() {
    // The check matters because kill with -1 would signal every process the user may signal.
    // Waiting afterwards reaps the child and makes sure the daemon is gone before dir_, destroyed
    // after this body, goes away.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  test::TempDir dir_{"cvl-bus"};
  pid_t pid_ = -1;
  std::string address_;
};

// Owns org.freedesktop.NetworkManager and answers Properties.GetAll from its own thread.
class FakeNetworkManager {
 public:
  // Returns only once the thread has registered its object and its request for the bus name has
  // come back, so a test can make its call straight away.
  FakeNetworkManager(const std::string& address, std::uint32_t metered, std::string primary)
      : metered_(metered), primary_(std::move(primary)) {
    // Must come before the thread starts, or it could overwrite the thread's own true and leave
    // the wait below spinning for ever.
    ready_ = false;
    thread_ = std::thread([this, address] { run(address); });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~FakeNetworkManager() {
    g_main_loop_quit(loop_);
    // The handler reads members through this, so the thread has to end before they are destroyed.
    thread_.join();
  }

 private:
  void run(const std::string& address) {
    GMainContext* ctx = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread default at registration.
    // Making a private one the default here lets the loop below answer while the test's thread is
    // blocked in its call.
    g_main_context_push_thread_default(ctx);
    loop_ = g_main_loop_new(ctx, FALSE);
    // The message bus flag makes GIO introduce itself to the daemon, which is required before a
    // name can be requested.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    static const char* xml =
        "<node><interface name='org.freedesktop.DBus.Properties'>"
        "<method name='GetAll'><arg type='s' direction='in'/><arg type='a{sv}' direction='out'/></method>"
        "</interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    // The handler looks at none of the call's arguments, so whichever interface the caller asks
    // about gets the same two properties.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* inv, gpointer data) {
          auto* self = static_cast<FakeNetworkManager*>(data);
          GVariantBuilder b;
          g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
          g_variant_builder_add(&b, "{sv}", "Metered", g_variant_new_uint32(self->metered_));
          g_variant_builder_add(&b, "{sv}", "PrimaryConnection",
                                g_variant_new_object_path(self->primary_.c_str()));
          // A D-Bus reply body is a tuple, so the dictionary is wrapped in one with a single
          // element. This call also ends the invocation's life.
          g_dbus_method_invocation_return_value(inv, g_variant_new("(a{sv})", &b));
        },
        nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a caller that finds the name also
    // finds the object.
    g_dbus_connection_register_object(bus, "/org/freedesktop/NetworkManager", info->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.NetworkManager", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (r) g_variant_unref(r);
    // Releases the constructor. By now loop_ is set, and the atomic store makes it visible to the
    // thread that later calls the destructor.
    ready_ = true;
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(info);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }
  std::uint32_t metered_;
  std::string primary_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::atomic<bool> ready_;
};

TEST(NetworkCost, AnswersFromNetworkManagerOnTheSystemBus) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  // Set before the first command is called, so that the lookup of the system bus leads to the
  // private daemon and not to the machine's own.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
  test::CommandHarness h;
  register_commands(h.dispatcher);

  // The bus without NetworkManager: cannot be told.
  EXPECT_EQ(h.call("network_is_metered").value, Json(nullptr));

  // Same mapping as the table above, now through the whole path. The object path "/" is
  // NetworkManager's way to say there is no primary connection, so 2 gives null there instead of
  // false.
  struct Case {
    std::uint32_t metered;
    const char* primary;
    Json answer;
  } cases[] = {
      {2, "/org/freedesktop/NetworkManager/ActiveConnection/1", false},
      {4, "/org/freedesktop/NetworkManager/ActiveConnection/1", false},
      {1, "/org/freedesktop/NetworkManager/ActiveConnection/1", true},
      {3, "/org/freedesktop/NetworkManager/ActiveConnection/1", true},
      {0, "/org/freedesktop/NetworkManager/ActiveConnection/1", nullptr},
      {2, "/", nullptr},
  };
  for (const auto& c : cases) {
    // Lives for one turn of the loop: its thread is joined before the next case starts another.
    FakeNetworkManager nm(bus.address(), c.metered, c.primary);
    // The extra argument must not make the call fail.
    auto a = h.call("network_is_metered", {{"ignored", 1}});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.value, c.answer) << c.metered << " " << c.primary;
  }
}

TEST(NetworkCost, NoBusAtAllIsNull) {
  test::TempDir dir;
  // Nothing listens at this path in a fresh directory, so connecting fails and the answer must be
  // empty instead of an error. It also replaces the address an earlier test may have left in the
  // environment.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "none").string()).c_str(), 1);
  EXPECT_EQ(platform::connection_is_metered(500), std::nullopt);
}

}  // namespace
}  // namespace cvl::netcost
