// The updater end to end on loopback: a manifest and packages signed with minisign, served over
// HTTPS with a throwaway CA that only this test trusts; installs into a folder of the test.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "autoupdate/facility.hpp"
#include "autoupdate/install.hpp"
#include "autoupdate/shell_facility.hpp"
#include "core/runtime.hpp"
#include "autoupdate/updater.hpp"
#include "fixtures.hpp"
#include "support/fake_shell.hpp"

namespace cvl::autoupdate {
namespace {

using test::TempDir;

// The content is the same on every run, and the version in the script line makes packages of
// different versions differ. For 1.8.0 that is 21 bytes of script and 300000 of pattern, enough to
// span several 64 KiB progress steps.
std::string package_bytes(const std::string& version) {
  std::string p = "#!/bin/sh\necho " + version + "\n";
  for (int i = 0; i < 300000; ++i) p += static_cast<char>((i * 31 + 7) & 0xff);
  return p;
}

// Directory order is unspecified, so callers compare the names only when they expect a single
// file, or else just count them.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
  return out;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test gets its own key, CA and server, so a signature or certificate from one test
    // means nothing in another.
    key = test::make_key_pair(work.path(), "release");
    certs = test::make_certs(work.path(), "good");
    server = std::make_unique<test::HttpsServer>(certs);
    target = install_dir / "corvalinth";
    test::write_file(target, "old program");
    // 0750 differs from the usual default modes, so a replacement that took default permissions
    // would show.
    std::filesystem::permissions(target, std::filesystem::perms(0750));
  }

  // Publishes a package for `version` signed with `signer`, and its manifest.
  std::string publish(const std::string& version, const test::KeyPair& signer, bool legacy = false,
                      const std::string& platform = "linux-x86_64") {
    std::string bytes = package_bytes(version);
    auto file = work / ("pkg-" + version);
    test::write_file(file, bytes);
    // The signature is made over the file on disk while the server sends the string in memory;
    // both hold the same bytes, so tests can spoil one without the other.
    std::string sig = test::sign_file(signer, file, legacy, "timestamp:1 file:corvalinth-" + version);
    // Package and manifest paths are fixed, so each publish replaces the one before it.
    server->put("/pkg", bytes);
    // The manifest carries the complete .minisig text in Base64, including its comments and both
    // signatures.
    Json manifest = {{"version", version},
                     {"notes", "Notes of " + version},
                     {"pub_date", "2026-07-01T12:00:00Z"},
                     {"platforms", {{platform, {{"url", server->url("/pkg")}, {"signature", test::base64_of(sig)}}}}}};
    server->put("/latest.json", manifest.dump());
    return bytes;
  }

  // Builds a fresh configuration on each call, so a test can change one field and leave the rest
  // valid. Published versions are compared with 1.7.0.
  UpdaterConfig config() const {
    UpdaterConfig c;
    c.endpoints = {server->url("/latest.json")};
    c.pubkey = test::base64_of(key.pub_text());
    c.current_version = "1.7.0";
    c.target = target;
    c.ca_file = certs.ca_cert.string();
    return c;
  }

  Updater updater() const {
    auto u = Updater::create(config());
    // An exception is used because the fatal gtest assertions work only in functions that return
    // void.
    if (!u) throw std::runtime_error(u.error());
    return std::move(*u);
  }

  // The folders are declared before the server and so are destroyed after it.
  TempDir work{"cvl-update-work"};
  TempDir install_dir{"cvl-update-install"};
  test::KeyPair key;
  test::Certs certs;
  std::unique_ptr<test::HttpsServer> server;
  std::filesystem::path target;
};

TEST_F(UpdaterTest, GoodPackageInstallsOverTheProgramAtomically) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // The first round has replaced the program, so its old content is restored before the second
    // signature form is tried.
    test::write_file(target, "old program");
    std::string bytes = publish(legacy ? "1.8.1" : "1.8.0", key, legacy);
    auto u = updater();
    auto found = u.check();
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, legacy ? "1.8.1" : "1.8.0");

    // An optional keeps a missing length apart from a length of zero; comparing it with the
    // package size below fails if no length was announced.
    std::optional<std::uint64_t> announced;
    std::uint64_t received = 0;
    int started = 0, finished = 0;
    FetchProgress progress;
    progress.started = [&](std::optional<std::uint64_t> n) {
      ++started;
      announced = n;
    };
    progress.chunk = [&](std::size_t n) { received += n; };
    progress.finished = [&] { ++finished; };
    auto pkg = u.download(**found, &progress);
    ASSERT_TRUE(pkg) << pkg.error();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(announced, bytes.size());
    EXPECT_EQ(received, bytes.size());

    auto installed = u.install(*pkg);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(test::read_file(target), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits together with setuid, setgid
    // and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0750u) << "the old file's permissions carry over";
    EXPECT_EQ(files_in(install_dir.path()), std::vector<std::filesystem::path>{"corvalinth"})
        << "no temporary file stays behind";
  }
}

// The check succeeds in all three cases, since each manifest is well formed and names a newer
// version. The refusal has to come from the download, which then yields no package to install.
TEST_F(UpdaterTest, PackagesThatFailVerificationAreNeverInstalled) {
  auto stranger = test::make_key_pair(work.path(), "stranger");
  struct Case {
    const char* name;
    std::function<void()> publish;
  };
  const Case cases[] = {
      {"tampered byte",
       [&] {
         std::string bytes = publish("1.8.0", key);
         // One bit changes a third of the way in, at offset 100007 of 300021. The size stays the
         // same, so only the signature can reveal it.
         bytes[bytes.size() / 3] ^= 0x20;
         server->put("/pkg", bytes);
       }},
      {"wrong key", [&] { publish("1.8.0", stranger); }},
      {"edited trusted comment",
       [&] {
         // Starts from a valid signature and changes only its trusted comment. The package and its
         // own signature still match, so only the second signature, which covers the comment, can
         // refuse it.
         publish("1.8.0", key);
         std::string sig = test::read_file(work / "pkg-1.8.0.minisig");
         auto at = sig.find("file:corvalinth-1.8.0");
         // Both texts are 21 characters long, so the rest of the signature file stays as it was.
         sig.replace(at, 21, "file:corvalinth-9.9.9");
         Json manifest = {{"version", "1.8.0"},
                          {"platforms", {{"linux-x86_64", {{"url", server->url("/pkg")},
                                                           {"signature", test::base64_of(sig)}}}}}};
         server->put("/latest.json", manifest.dump());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.publish();
    auto u = updater();
    auto found = u.check();
    ASSERT_TRUE(found && found->has_value());
    auto pkg = u.download(**found);
    ASSERT_FALSE(pkg);
    // The messages are in Spanish for the user; matching one word leaves the rest of the wording
    // free to change.
    EXPECT_NE(pkg.error().find("verificación"), std::string::npos) << pkg.error();
    EXPECT_EQ(test::read_file(target), "old program");
    EXPECT_EQ(files_in(install_dir.path()).size(), 1u);
  }
}

// A successful result with an empty optional means up to date, while an error means the check
// itself failed. 1.7.0-rc.2 belongs here because a pre-release sorts before its release.
TEST_F(UpdaterTest, OlderOrEqualVersionIsUpToDate) {
  for (const char* v : {"1.7.0", "1.6.3", "1.7.0-rc.2"}) {
    publish(v, key);
    auto found = updater().check();
    ASSERT_TRUE(found) << v << ": " << found.error();
    EXPECT_FALSE(found->has_value()) << v;
  }
}

TEST_F(UpdaterTest, MalformedOrMissingManifestFailsTheCheck) {
  // The bodies are cut-off JSON, a page that is not JSON, and valid JSON with a newer version but
  // no platforms.
  for (const char* body : {"{\"version\":", "<html>not json</html>", "{\"version\":\"1.9.0\"}"}) {
    server->put("/latest.json", body);
    auto found = updater().check();
    ASSERT_FALSE(found) << body;
    EXPECT_NE(found.error().find("manifiesto"), std::string::npos) << found.error();
  }
  auto c = config();
  // Nothing was put at this path, so the server answers 404, which is reported as an HTTP status
  // and not as a manifest error.
  c.endpoints = {server->url("/missing.json")};
  auto r = Updater::create(c)->check();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "el servidor respondió HTTP 404");
}

TEST_F(UpdaterTest, UntrustedCertificateIsRefused) {
  publish("1.8.0", key);
  auto other = test::make_certs(work.path(), "other");
  auto c = config();
  c.ca_file = other.ca_cert.string();  // trusts only a CA that did not sign the server
  auto r = Updater::create(c)->check();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("error de red"), std::string::npos) << r.error();
  // No hits shows that the connection was refused during the TLS handshake, before a request was
  // sent.
  EXPECT_EQ(server->hits("/latest.json"), 0);

  // And with the system's roots, which do not hold the throwaway CA either.
  c.ca_file.clear();
  EXPECT_FALSE(Updater::create(c)->check());
  EXPECT_EQ(server->hits("/latest.json"), 0);
}

// Fields are filled in one at a time, so each refusal has a single cause.
TEST(UpdaterConfigTest, RefusesBrokenConfigurations) {
  UpdaterConfig c;
  c.pubkey = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRDZBODdERjM5NTVERkQyRgpSV1F2L1YyVjgzMm8xcVhlN3VVWUpzQ3BGUUVBMmpmZkpLY3RieStVeSszVmlzVWphbDlrMHZBVgo=";
  c.current_version = "1.7.0";
  EXPECT_FALSE(Updater::create(c)) << "no endpoint";
  c.endpoints = {"ftp://example.invalid/latest.json"};
  EXPECT_FALSE(Updater::create(c)) << "not http or https";
  c.endpoints = {"https://127.0.0.1:1/latest.json"};
  // The control case: this configuration is accepted, so each refusal below comes from the one
  // field it changes. Creating an updater does not contact the endpoint.
  EXPECT_TRUE(Updater::create(c));
  auto broken = c;
  broken.pubkey = "AAAA";
  EXPECT_FALSE(Updater::create(broken));
  broken = c;
  broken.current_version = "seven";
  EXPECT_FALSE(Updater::create(broken));
}

// Checks the configuration in the source tree and not a copy, so an edit to app.json that the
// updater cannot use fails here.
TEST(UpdaterConfigTest, TheApplicationConfigurationCarriesAHttpsEndpointAndAKey) {
  const char* src = std::getenv("CVL_SOURCE_DIR");
  ASSERT_NE(src, nullptr) << "CVL_SOURCE_DIR is set by CTest";
  std::string text = test::read_file(std::filesystem::path(src) / "config/app.json");
  auto c = config_from_app_json(text);
  ASSERT_TRUE(c) << c.error();
  ASSERT_EQ(c->endpoints.size(), 1u);
  EXPECT_TRUE(c->endpoints[0].starts_with("https://"));
  EXPECT_TRUE(c->endpoints[0].ends_with("releases/latest/download/latest.json"));
  // The exact key length and version are pinned, so a new key format or a new program version has
  // to be entered here too.
  EXPECT_EQ(c->pubkey.size(), 152u);
  EXPECT_EQ(c->current_version, "1.7.0");
  EXPECT_TRUE(parse_public_key(c->pubkey));
  Json j = Json::parse(text);
  EXPECT_EQ(j["updater"].size(), 2u) << "endpoints and pubkey, nothing else";
  EXPECT_TRUE(Updater::create(*c));
}

// The install into a folder that cannot be written: a clear error and the old program whole.
// Root ignores permission bits, so the folder is made read-only with a bind mount in a mount
// namespace of a child process.
TEST_F(UpdaterTest, ReadOnlyInstallIsAClearErrorAndLeavesTheProgramWhole) {
  // The download has to finish before the fork: a child process keeps only the calling thread, so
  // the server's threads do not exist there. The verified package is already in memory when the
  // child installs it.
  std::string bytes = publish("1.8.0", key);
  auto u = updater();
  auto pkg = u.download(**u.check());
  ASSERT_TRUE(pkg) << pkg.error();
  // The child reports through this pipe, because assertion failures recorded in its copy of memory
  // would never reach the parent.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit, which skips destructors and exit handlers; otherwise it would
  // remove the temporary folders the parent still uses.
  if (pid == 0) {
    ::close(fds[0]);
    std::string msg;
    const auto dir = install_dir.path().string();
    // The steps depend on each other. The new namespace is made private first so its mounts do not
    // spread to the system, then the folder is bound onto itself, and only the remount makes that
    // bind read-only. Without the needed privilege a step fails and the test is skipped.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      msg = "SKIP";
    } else {
      auto r = u.install(*pkg);
      msg = r ? "INSTALLED" : r.error();
    }
    (void)!::write(fds[1], msg.data(), msg.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // The read loop ends when the last write end is closed, which is why the parent closes its own
  // copy first; with that copy open, read would wait forever.
  std::string msg;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The skip comes after waitpid, so the child is reaped on this path as well.
  if (msg == "SKIP") GTEST_SKIP() << "no mount namespace here";
  // The whole text is compared: the folder, the system's message and the error number, 30 for a
  // read-only file system.
  EXPECT_EQ(msg, "no se puede instalar en " + install_dir.path().string() +
                     ": Read-only file system (os error 30)");
  EXPECT_EQ(test::read_file(target), "old program");
  EXPECT_EQ(files_in(install_dir.path()).size(), 1u);
}

TEST(ReplaceExecutable, AFailedCheckOfTheWrittenFileKeepsTheOldProgram) {
  TempDir dir{"cvl-replace"};
  auto target = dir / "prog";
  test::write_file(target, "old");
  std::string data = "new";
  // The callback sees the written file before it replaces the target. Returning a failure there
  // must stop the replacement, pass the message through unchanged and remove the written file.
  auto r = replace_executable(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                              target, [](const std::filesystem::path& written) -> Status {
                                EXPECT_EQ(test::read_file(written), "new");
                                return fail("no verifica");
                              });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no verifica");
  EXPECT_EQ(test::read_file(target), "old");
  EXPECT_EQ(files_in(dir.path()).size(), 1u);
}

// The facility operations as the main window calls them: progress events go to the caller,
// the install restarts the program, a bad package neither installs nor restarts.
class FacilityTest : public UpdaterTest {
 protected:
  // Turns the callback into a blocking call. The work runs on another thread, so the future holds
  // this frame, and the promise the callback refers to, until the answer arrives; an operation
  // that never answers would hang the test.
  Result<Json> call(const std::string& op, Json args = Json::object()) {
    std::promise<Result<Json>> p;
    auto f = p.get_future();
    facility.call("main", op, std::move(args), [&p](Result<Json> r) { p.set_value(std::move(r)); });
    return f.get();
  }
  test::FakeShell shell;
  // The facility gets its thread starter and its updater factory from outside. It is constructed
  // before SetUp has created the server, so the factory must run only when an operation needs it.
  UpdaterFacility facility{shell, [](std::function<void()> fn) { std::thread(std::move(fn)).detach(); },
                           [this] { return Updater::create(config()); }};
};

TEST_F(FacilityTest, CheckDownloadInstallRestart) {
  std::string bytes = publish("1.8.0", key);
  auto found = call("updater.check");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ((*found)["version"], "1.8.0");
  EXPECT_EQ((*found)["currentVersion"], "1.7.0");
  EXPECT_EQ((*found)["notes"], "Notes of 1.8.0");
  EXPECT_EQ((*found)["rawJson"]["pub_date"], "2026-07-01T12:00:00Z");
  // The check hands out an id for the update it found, and the later operations name the update by
  // that id.
  Json rid = (*found)["rid"];

  auto done = call("updater.download", {{"rid", rid}});
  ASSERT_TRUE(done) << done.error();
  auto events = shell.events();
  // At least one started, one progress and one finished event are expected.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().target, "main");
  EXPECT_EQ(events.front().name, "updater-download");
  EXPECT_EQ(events.front().payload["event"], "started");
  EXPECT_EQ(events.front().payload["contentLength"], bytes.size());
  EXPECT_EQ(events.back().payload["event"], "finished");
  std::uint64_t sum = 0;
  for (const auto& e : events) {
    // Each event repeats the id, so a page can tell which download it belongs to.
    EXPECT_EQ(e.payload["rid"], rid);
    if (e.payload["event"] == "progress") sum += e.payload["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, bytes.size());
  // With 300021 bytes and steps of 64 KiB the division gives 4, so at most 7 events may arrive.
  EXPECT_LE(events.size(), bytes.size() / (64 * 1024) + 3) << "progress comes in steps, not per chunk";
  EXPECT_EQ(test::read_file(target), "old program") << "downloading installs nothing";

  auto installed = call("updater.install", {{"rid", rid}});
  ASSERT_TRUE(installed) << installed.error();
  // The restart may follow the answer, so the test polls for up to one second, 200 waits of 5 ms,
  // and stops as soon as it is seen.
  for (int i = 0; i < 200 && shell.restarts == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(shell.restarts, 1);
  EXPECT_EQ(test::read_file(target), bytes);

  // Closing the id releases the downloaded package too, so the same install that worked before now
  // fails.
  EXPECT_TRUE(call("resources.close", {{"rid", rid}}));
  EXPECT_FALSE(call("updater.install", {{"rid", rid}})) << "a released update is gone";
}

TEST_F(FacilityTest, BadPackageNeitherInstallsNorRestarts) {
  std::string bytes = publish("1.8.0", key);
  bytes[100] ^= 1;
  server->put("/pkg", bytes);
  auto found = call("updater.check");
  ASSERT_TRUE(found) << found.error();
  // The combined operation must stop at the failed verification, with the same error a separate
  // download gives.
  auto r = call("updater.downloadAndInstall", {{"rid", (*found)["rid"]}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("verificación"), std::string::npos);
  EXPECT_FALSE(call("updater.install", {{"rid", (*found)["rid"]}})) << "nothing was downloaded";
  // A restart could arrive after the answer, so the test waits briefly before it expects none.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(shell.restarts, 0);
  EXPECT_EQ(test::read_file(target), "old program");
}

// No update is a successful answer of null, which callers must keep apart from a failure. The two
// failing calls use an id that was never handed out and no id at all.
TEST_F(FacilityTest, UpToDateAnswersNullAndUnknownIdsFail) {
  publish("1.7.0", key);
  auto r = call("updater.check");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  EXPECT_FALSE(call("updater.download", {{"rid", 99}}));
  EXPECT_FALSE(call("updater.download", Json::object()));
}

}  // namespace
}  // namespace cvl::autoupdate

namespace cvl::autoupdate {
namespace {

// The application's facility: only the main window reaches the updater (the release of handles
// is an operation every window may call).
TEST(UpdaterShellFacility, OnlyTheMainWindowReachesTheUpdater) {
  ManualMainLoop loop;
  Runtime runtime(loop);
  test::FakeShell shell;
  auto f = make_updater_facility(shell, runtime);
  for (const char* op : {"updater.check", "updater.download", "updater.install", "updater.downloadAndInstall",
                         "resources.close"}) {
    EXPECT_TRUE(f->handles(op)) << op;
  }
  EXPECT_FALSE(f->handles("updater.anything"));
  EXPECT_FALSE(f->handles("tray.new"));
  // The refusal must be given inside the call itself, because the test never runs the main loop
  // before it reads the answer.
  std::optional<Result<Json>> answer;
  f->call("overlay-0", "resources.close", {{"rid", 1}}, [&](Result<Json> r) { answer = std::move(r); });
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error(), "operación no permitida en la ventana overlay-0: resources.close");
}

}  // namespace
}  // namespace cvl::autoupdate
