#pragma once
// The updater as shell facility operations for the main window. Every operation answers once,
// through `done`, from a blocking-pool thread:
//   updater.check {}                → null (up to date) or {rid, version, currentVersion, notes,
//                                     date, rawJson}
//   updater.download {rid}          → null once the package is downloaded and verified; progress
//                                     goes to the calling window as the event "updater-download"
//                                     {rid, event: "started", contentLength: n|null}
//                                     {rid, event: "progress", chunkLength: n}
//                                     {rid, event: "finished"}
//   updater.install {rid}           → installs the downloaded package, then restarts the program
//   updater.downloadAndInstall {rid}
//   resources.close {rid}           → releases the update handle (and its downloaded package);
//                                     the updater's handles are the shell's only resources
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "autoupdate/updater.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/shell_api.hpp"

namespace cvl::autoupdate {

inline constexpr std::string_view kDownloadEvent = "updater-download";

class UpdaterFacility {
 public:
  using Executor = std::function<void(std::function<void()>)>;
  using UpdaterSource = std::function<Result<Updater>()>;
  using Done = std::function<void(Result<Json>)>;

  // make_updater is asked once, at the first operation (the application reads its embedded
  // configuration there; tests give a configuration of their own).
  UpdaterFacility(ShellApi& shell, Executor run_blocking, UpdaterSource make_updater);

  static bool handles(std::string_view op);
  void call(std::string window, std::string op, Json args, Done done);

 private:
  struct Entry {
    Update update;
    std::shared_ptr<const Package> package;
  };
  Result<const Updater*> updater();
  Result<Json> check();
  Result<Json> download(const std::string& window, std::uint64_t rid);
  Result<Json> install(std::uint64_t rid);
  Result<Entry> entry(std::uint64_t rid);

  ShellApi& shell_;
  Executor run_blocking_;
  UpdaterSource make_updater_;
  std::mutex mu_;
  std::optional<Result<Updater>> updater_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t next_rid_ = 1;
  std::mutex install_mu_;  // one install at a time
};

}  // namespace cvl::autoupdate
