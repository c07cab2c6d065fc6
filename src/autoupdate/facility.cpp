/*
 * Runs the update operations on a blocking executor and keeps what they need between calls. A
 * check stores the offered update under a fresh numeric handle, download attaches the verified
 * package to that handle, and install refuses to go on without that package. The handle table and
 * the updater, built on first use, share one mutex, which is released before network transfers and
 * installs start. A second mutex makes concurrent installs wait for each other.
 */
#include "autoupdate/facility.hpp"

namespace cvl::autoupdate {
namespace {

constexpr std::size_t kProgressStep = 64 * 1024;

Result<std::uint64_t> rid_of(const Json& args) {
  auto it = args.find("rid");
  // A negative or fractional rid is refused as well as a missing one: 3 passes, -3 and 3.0 do not.
  if (it == args.end() || !it->is_number_unsigned()) return fail("falta el identificador de la actualización");
  return it->get<std::uint64_t>();
}

}  // namespace

UpdaterFacility::UpdaterFacility(ShellApi& shell, Executor run_blocking, UpdaterSource make_updater)
    : shell_(shell), run_blocking_(std::move(run_blocking)), make_updater_(std::move(make_updater)) {}

bool UpdaterFacility::handles(std::string_view op) {
  return op == "updater.check" || op == "updater.download" || op == "updater.install" ||
         op == "updater.downloadAndInstall" || op == "resources.close";
}

void UpdaterFacility::call(std::string window, std::string op, Json args, Done done) {
  run_blocking_([this, window = std::move(window), op = std::move(op), args = std::move(args),
                 done = std::move(done)]() {
    Result<Json> r = [&]() -> Result<Json> {
      // A check has no handle yet, so it runs before rid is read. Every other operation, even an
      // unknown one, fails here first when rid is missing.
      if (op == "updater.check") return check();
      auto rid = CVL_TRY(rid_of(args));
      if (op == "updater.download") return download(window, rid);
      if (op == "updater.install") return install(rid);
      if (op == "updater.downloadAndInstall") {
        CVL_TRY_VOID(download(window, rid));
        return install(rid);
      }
      if (op == "resources.close") {
        std::lock_guard lock(mu_);
        // Erasing an unknown handle does nothing, so closing twice still answers null.
        entries_.erase(rid);
        return Json(nullptr);
      }
      return fail("operación no disponible: " + op);
    }();
    // Must be worked out before r is moved into done; the answer goes out before the restart
    // begins.
    bool installed = r && (op == "updater.install" || op == "updater.downloadAndInstall");
    done(std::move(r));
    // The new program is in place: the shell ends this process and starts the installed one.
    if (installed) shell_.restart();
  });
}

Result<const Updater*> UpdaterFacility::updater() {
  std::lock_guard lock(mu_);
  // A failed build is stored too, so later calls get the same error without another attempt. The
  // stored value is not replaced afterwards, which keeps the returned pointer valid as long as
  // this object lives.
  if (!updater_) updater_.emplace(make_updater_());
  if (!*updater_) return fail(updater_->error());
  return &**updater_;
}

// Returns a copy, so the caller can work for minutes without the lock. The package is shared, so
// closing the handle meanwhile does not free bytes still in use.
Result<UpdaterFacility::Entry> UpdaterFacility::entry(std::uint64_t rid) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(rid);
  if (it == entries_.end()) return fail("actualización desconocida o ya liberada");
  return it->second;
}

Result<Json> UpdaterFacility::check() {
  const Updater* u = CVL_TRY(updater());
  auto found = CVL_TRY(u->check());
  if (!found) return Json(nullptr);
  Json answer = {{"version", found->version},   {"currentVersion", found->current_version},
                 {"notes", found->notes},       {"date", found->date},
                 {"rawJson", found->manifest}};
  // The lock is taken only after the network request; found is moved last, once the answer has
  // copied its fields.
  std::lock_guard lock(mu_);
  std::uint64_t rid = next_rid_++;
  answer["rid"] = rid;
  entries_.emplace(rid, Entry{std::move(*found), nullptr});
  return answer;
}

Result<Json> UpdaterFacility::download(const std::string& window, std::uint64_t rid) {
  const Updater* u = CVL_TRY(updater());
  Entry e = CVL_TRY(entry(rid));
  // Chunks are passed on in steps of 64 KiB (and the rest at the end), not one event each.
  std::size_t pending = 0;
  auto send = [&](Json payload) {
    payload["rid"] = rid;
    (void)shell_.emit_to(window, kDownloadEvent, payload);
  };
  auto flush = [&] {
    if (pending == 0) return;
    send({{"event", "progress"}, {"chunkLength", pending}});
    pending = 0;
  };
  FetchProgress progress;
  progress.started = [&](std::optional<std::uint64_t> length) {
    send({{"event", "started"}, {"contentLength", length ? Json(*length) : Json(nullptr)}});
  };
  progress.chunk = [&](std::size_t n) {
    pending += n;
    // With 16 KiB chunks, the fourth brings pending to 65536 and sends one event; a 150000-byte
    // body gives 65536, 65536 and a final 18928.
    if (pending >= kProgressStep) flush();
  };
  progress.finished = [&] { flush(); };
  auto package = u->download(e.update, &progress);
  if (!package) return fail(package.error());
  // Sent only once the signature has been verified, so a failed download can show "started" and
  // progress but not this event.
  send({{"event", "finished"}});
  std::lock_guard lock(mu_);
  // Looked up again because the handle may have been closed during the transfer; the package is
  // then dropped.
  auto it = entries_.find(rid);
  if (it == entries_.end()) return fail("actualización desconocida o ya liberada");
  it->second.package = std::make_shared<const Package>(std::move(*package));
  return Json(nullptr);
}

Result<Json> UpdaterFacility::install(std::uint64_t rid) {
  const Updater* u = CVL_TRY(updater());
  Entry e = CVL_TRY(entry(rid));
  if (!e.package) return fail("la actualización no está descargada");
  std::lock_guard lock(install_mu_);
  CVL_TRY_VOID(u->install(*e.package));
  return Json(nullptr);
}

}  // namespace cvl::autoupdate
