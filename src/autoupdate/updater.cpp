/*
 * Takes an update from configuration to installed program. The configuration is read and validated
 * into an Updater, whose check fetches a manifest and offers a newer version, whose download
 * fetches and verifies the package, and whose install verifies it again and replaces the target.
 * These three steps are const and pass their results through Update and Package values, so the
 * caller holds the progress between them. Failures come back as error results with a text for the
 * user.
 */
#include "autoupdate/updater.hpp"

#include "core/json_limits.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "autoupdate/install.hpp"

namespace cvl::autoupdate {
namespace {

Result<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return fail("no se pudo leer " + p.string() + ": " + last_os_error());
  // The stream-buffer iterators copy raw bytes without skipping whitespace. The extra parentheses
  // stop the line from being read as a function declaration.
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("no se pudo leer " + p.string() + ": " + last_os_error());
  return data;
}

bool is_web_url(const std::string& url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  // On Linux this link leads to the program file of the current process, however it was started.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("no se pudo ubicar el programa instalado: " + os_error_text(ec.value()));
  return p;
}

Result<UpdaterConfig> config_from_app_json(std::string_view text) {
  // With exceptions turned off, a syntax error yields a discarded value, tested on the next line.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("configuración inválida");
  UpdaterConfig c;
  // contains is asked first because operator[] on a non-const object would insert a missing key.
  const Json* updater = j.contains("updater") ? &j["updater"] : nullptr;
  if (!updater || !updater->is_object()) return fail("la configuración no tiene actualizador");
  // value returns a temporary, and binding it to a const reference keeps it alive to the end of
  // the function. A missing key becomes null and fails the array test; an empty array passes here
  // and is refused by Updater::create.
  const Json& eps = updater->value("endpoints", Json());
  if (!eps.is_array()) return fail("actualizador: endpoints inválidos");
  for (const auto& e : eps) {
    if (!e.is_string()) return fail("actualizador: endpoints inválidos");
    c.endpoints.push_back(e.get<std::string>());
  }
  const Json& key = updater->value("pubkey", Json());
  if (!key.is_string()) return fail("actualizador: falta la clave pública");
  c.pubkey = key.get<std::string>();
  const Json& version = j.value("identity", Json::object()).value("version", Json());
  if (!version.is_string()) return fail("configuración sin versión");
  c.current_version = version.get<std::string>();
  // The install target is the program now running, so a successful install overwrites that file's
  // path.
  c.target = CVL_TRY(running_executable());
  return c;
}

Result<std::optional<Update>> read_manifest(std::string_view text, const Version& current,
                                            std::string_view platform) {
  Json m = parse_outside_json(text);
  if (m.is_discarded() || !m.is_object()) return fail("manifiesto inválido: no es un objeto JSON");
  if (!m.contains("version") || !m["version"].is_string()) {
    return fail("manifiesto inválido: falta la versión");
  }
  auto offered = parse_version(m["version"].get<std::string>());
  if (!offered) return fail("manifiesto inválido: " + offered.error());
  // Both texts may be absent or null, and then end up as empty strings; another type, such as a
  // number, rejects the manifest even if it offers nothing newer.
  for (const char* key : {"notes", "pub_date"}) {
    if (m.contains(key) && !m[key].is_string() && !m[key].is_null()) {
      return fail(std::string("manifiesto inválido: ") + key + " no es texto");
    }
  }
  // An equal or older version means no update: with 1.4.0 running, 1.4.0 and 1.3.9 stop here and
  // 1.5.0 goes on. Platform entries are examined only after this, so a missing package is an error
  // only when a newer version is offered.
  if (compare_versions(*offered, current) <= 0) return std::optional<Update>();

  const Json& platforms = m.value("platforms", Json());
  if (!platforms.is_object()) return fail("manifiesto inválido: faltan las plataformas");
  // The iterator points into platforms, a copy of that part of the manifest, so it does not depend
  // on m.
  auto it = platforms.find(std::string(platform));
  if (it == platforms.end()) return fail("el manifiesto no trae paquete para " + std::string(platform));
  if (!it->is_object() || !it->contains("url") || !(*it)["url"].is_string() ||
      !it->contains("signature") || !(*it)["signature"].is_string()) {
    return fail("manifiesto inválido: la entrada de " + std::string(platform) + " necesita url y signature");
  }
  Update u;
  u.version = m["version"].get<std::string>();
  u.current_version = current.text;
  u.notes = m.value("notes", Json()).is_string() ? m["notes"].get<std::string>() : "";
  u.date = m.value("pub_date", Json()).is_string() ? m["pub_date"].get<std::string>() : "";
  u.url = (*it)["url"].get<std::string>();
  u.signature = (*it)["signature"].get<std::string>();
  if (!is_web_url(u.url)) return fail("manifiesto inválido: la URL del paquete no es http ni https");
  // Moved last, since the version, notes and date above are still read from m.
  u.manifest = std::move(m);
  return std::optional<Update>(std::move(u));
}

// Rejects bad configuration before any network use. Later methods rely on this: there is at least
// one endpoint, and the key and current version are already parsed.
Result<Updater> Updater::create(UpdaterConfig config) {
  if (config.endpoints.empty()) return fail("actualizador sin endpoint configurado");
  for (const auto& e : config.endpoints) {
    if (!is_web_url(e)) return fail("endpoint del actualizador inválido");
  }
  auto key = parse_public_key(config.pubkey);
  if (!key) return fail("clave pública del actualizador inválida: " + key.error());
  auto current = parse_version(config.current_version);
  if (!current) return fail(current.error());
  if (config.platform.empty()) config.platform = std::string(kPlatform);
  return Updater(std::move(config), *key, std::move(*current));
}

FetchOptions Updater::fetch_options(bool manifest) const {
  FetchOptions o;
  o.ca_file = config_.ca_file;
  // A package may take as long as it needs while data keeps arriving, so only the stall limit in
  // fetch applies; a manifest has a fixed total time.
  o.total_timeout = manifest ? config_.manifest_timeout : std::chrono::milliseconds(0);
  o.max_bytes = manifest ? config_.max_manifest_bytes : config_.max_package_bytes;
  o.user_agent = "corvalinth-screen-capture/" + current_.text;
  return o;
}

// Endpoints are tried in order, moving on only when the fetch itself fails. If the first times out
// and the second answers, the third is not asked, and an invalid manifest from the second is the
// final result. When all fail, the last error is reported.
Result<std::optional<Update>> Updater::check() const {
  std::string last_error;
  for (const auto& endpoint : config_.endpoints) {
    auto body = fetch(endpoint, fetch_options(true));
    if (!body) {
      last_error = body.error();
      continue;
    }
    // The view borrows body, which outlives the parsing in the return statement.
    std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
    return read_manifest(text, current_, config_.platform);
  }
  return fail(last_error);
}

Result<Package> Updater::download(const Update& update, const FetchProgress* progress) const {
  // Parsed before the transfer, so a malformed signature fails without downloading the package.
  auto sig = parse_signature(update.signature);
  if (!sig) return fail("firma del paquete inválida: " + sig.error());
  Package p;
  p.version = update.version;
  p.signature = *sig;
  // The finished callback in progress fires inside this call, before verification, so it does not
  // mean that the package was accepted.
  p.bytes = CVL_TRY(fetch(update.url, fetch_options(false), progress));
  auto verified = verify(p.bytes, p.signature, key_);
  if (!verified) return fail("el paquete no pasó la verificación: " + verified.error());
  return p;
}

Status Updater::install(const Package& package) const {
  // Checked again here: a package never reaches the disk unless it verifies.
  if (auto v = verify(package.bytes, package.signature, key_); !v) {
    return fail("el paquete no pasó la verificación: " + v.error());
  }
  // The lambda runs before replace_executable returns, so holding package by reference is enough.
  // Its error prevents the rename and leaves the installed program as it was.
  return replace_executable(package.bytes, config_.target, [this, &package](const auto& written) -> Status {
    // Reads the bytes back from the file, so a difference between memory and what was written is
    // caught before the rename.
    auto data = CVL_TRY(read_whole(written));
    if (auto v = verify(data, package.signature, key_); !v) {
      return fail("el archivo escrito no pasó la verificación: " + v.error());
    }
    return {};
  });
}

}  // namespace cvl::autoupdate
