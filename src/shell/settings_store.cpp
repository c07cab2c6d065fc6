/*
 * Loads a JSON object into memory, serves reads and edits under a mutex, and writes the whole
 * object back. On the way in, read_store_file parses and unseal_loaded opens the secrets; on the
 * way out, sealed_text seals them again in a copy. A sealed value that does not open sits in
 * unreadable_ instead of data_, so readers see its key as absent while saves still carry it. The
 * registry keeps one store per name and hangs the delayed save on on_change; a store opened
 * directly has no autosave until that callback is set.
 */
#include "shell/settings_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "capture/atomic_write.hpp"
#include "core/diag.hpp"
#include "core/paths.hpp"
#include "secrets/secrets.hpp"

namespace cvl::shell {
namespace {

Result<OrderedJson> read_store_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT || !std::filesystem::exists(path)) return OrderedJson::object();
    return fail(last_os_error());
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // A file that is empty or only blanks counts as an empty store, not as a parse error.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return OrderedJson::object();
  // With exceptions off, bad JSON comes back as a discarded value, tested below together with
  // valid JSON that is not an object, such as "[1]".
  auto j = OrderedJson::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    return fail("el archivo " + path.filename().string() + " no es un objeto JSON válido");
  }
  return j;
}

// The keys of "settings.json" that hold secrets.
const std::vector<std::string>& settings_sealed_keys() {
  static const std::vector<std::string> keys{"agentMcpToken", "webhookHeaderValue"};
  return keys;
}

}  // namespace

Result<std::shared_ptr<SettingsStore>> SettingsStore::open(std::filesystem::path path, int autosave_ms,
                                                           std::vector<std::string> sealed_keys) {
  auto data = CVL_TRY(read_store_file(path));
  std::shared_ptr<SettingsStore> s(new SettingsStore(std::move(path), autosave_ms, std::move(sealed_keys)));
  s->unseal_loaded(data, s->unreadable_);
  s->data_ = std::move(data);
  return s;
}

void SettingsStore::unseal_loaded(OrderedJson& data, std::map<std::string, Json>& unreadable) const {
  for (const auto& key : sealed_keys_) {
    auto it = data.find(key);
    if (it == data.end() || !it->is_string()) continue;  // other types are left to the readers
    const auto& stored = it->get_ref<const std::string&>();
    if (!secrets::is_sealed(stored)) continue;  // a plain value: read as it is
    auto plain = secrets::unseal(stored);
    if (plain) {
      *it = std::move(*plain);
    } else {
      diag("[settings] el valor protegido de " + key + " no se pudo abrir: " + plain.error());
      // The copy must come before the erase: stored refers to the string inside data.
      unreadable[key] = Json(stored);
      data.erase(it);
    }
  }
}

Result<std::string> SettingsStore::sealed_text(OrderedJson data,
                                               const std::map<std::string, Json>& unreadable) const {
  for (const auto& key : sealed_keys_) {
    auto it = data.find(key);
    if (it == data.end()) {
      // The key goes back with its sealed text as it was read; sealing it again would wrap it
      // twice.
      if (auto u = unreadable.find(key); u != unreadable.end()) data[key] = OrderedJson(u->second);
      continue;
    }
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) continue;
    *it = CVL_TRY(secrets::seal(it->get_ref<const std::string&>()));
  }
  return data.dump(2);
}

// An absent key gives nullopt, while a key stored as null gives a Json null.
std::optional<Json> SettingsStore::get(const std::string& key) const {
  std::lock_guard lock(mu_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return Json(*it);
}

void SettingsStore::set(const std::string& key, Json value) {
  {
    std::lock_guard lock(mu_);
    data_[key] = OrderedJson(value);
    unreadable_.erase(key);
    dirty_ = true;
  }
  // Called after the lock is released: on_change may call back into the store, and mu_ is not
  // recursive.
  changed();
}

bool SettingsStore::has(const std::string& key) const {
  std::lock_guard lock(mu_);
  return data_.contains(key);
}

bool SettingsStore::remove(const std::string& key) {
  bool removed;
  {
    std::lock_guard lock(mu_);
    removed = data_.erase(key) > 0;
    // The erase stands left of the || so that it runs even when data_ held the key. Removing a
    // secret that did not open answers true although has() said false.
    removed = unreadable_.erase(key) > 0 || removed;
    if (removed) dirty_ = true;
  }
  if (removed) changed();
  return removed;
}

std::vector<std::string> SettingsStore::keys() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
  return out;
}

OrderedJson SettingsStore::entries() const {
  std::lock_guard lock(mu_);
  return data_;
}

std::size_t SettingsStore::size() const {
  std::lock_guard lock(mu_);
  return data_.size();
}

void SettingsStore::clear() {
  {
    std::lock_guard lock(mu_);
    data_ = OrderedJson::object();
    unreadable_.clear();
    dirty_ = true;
  }
  changed();
}

// Drops unsaved changes. Everything that can fail works on locals first, so a bad file leaves the
// store as it was; on_change is not called.
Status SettingsStore::reload() {
  auto data = CVL_TRY(read_store_file(path_));
  std::map<std::string, Json> unreadable;
  unseal_loaded(data, unreadable);
  std::lock_guard lock(mu_);
  data_ = std::move(data);
  unreadable_ = std::move(unreadable);
  dirty_ = false;
  return {};
}

Status SettingsStore::save() {
  OrderedJson data;
  std::map<std::string, Json> unreadable;
  {
    std::lock_guard lock(mu_);
    data = data_;
    unreadable = unreadable_;
    // Cleared together with the snapshot, so a set() during the write marks the store dirty again
    // and is not lost.
    dirty_ = false;
  }
  // Sealing reads the key file: done outside the lock. A secret that cannot be sealed is never
  // written in its place: the save fails instead.
  auto text = sealed_text(std::move(data), unreadable);
  Status r = text ? capture::atomic_write_text(path_, *text, 0600u) : Status(std::unexpected(text.error()));
  if (!r) {
    std::lock_guard lock(mu_);
    dirty_ = true;
  }
  return r;
}

bool SettingsStore::dirty() const {
  std::lock_guard lock(mu_);
  return dirty_;
}

void SettingsStore::changed() {
  if (on_change) on_change();
}

Status SettingsStores::check_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return fail("nombre de almacén inválido: " + name);
  }
  return {};
}

Result<std::shared_ptr<SettingsStore>> SettingsStores::load(const std::string& name,
                                                            int autosave_ms) {
  CVL_TRY_VOID(check_name(name));
  // Held until the new store is registered, so two threads loading one name share one store.
  std::lock_guard lock(mu_);
  // The first caller's autosave_ms stays in force; a later one is ignored.
  if (auto it = stores_.find(name); it != stores_.end()) return it->second;
  auto dir = CVL_TRY(user_data_folder());
  auto store = CVL_TRY(SettingsStore::open(dir / name, autosave_ms,
                                           name == "settings.json" ? settings_sealed_keys()
                                                                   : std::vector<std::string>{}));
  // A strong pointer here would make the store own itself through its callback.
  std::weak_ptr<SettingsStore> weak = store;
  // Shared by the callback and its timer to merge bursts: with 100 ms, changes at 0, 30 and 60 ms
  // give one save at about 100 ms.
  auto pending = std::make_shared<bool>(false);
  store->on_change = [this, weak, pending, autosave_ms] {
    if (!scheduler_ || *pending) return;
    *pending = true;
    scheduler_(autosave_ms, [weak, pending] {
      *pending = false;
      // An explicit save may have come first; then nothing is left to write.
      if (auto s = weak.lock(); s && s->dirty()) (void)s->save();
    });
  };
  stores_.emplace(name, store);
  return store;
}

std::shared_ptr<SettingsStore> SettingsStores::find(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = stores_.find(name);
  return it == stores_.end() ? nullptr : it->second;
}

void SettingsStores::flush_all() {
  std::lock_guard lock(mu_);
  for (auto& [name, s] : stores_) {
    // A failed save does not stop the loop, and that store stays dirty.
    if (s->dirty()) (void)s->save();
  }
}

}  // namespace cvl::shell
