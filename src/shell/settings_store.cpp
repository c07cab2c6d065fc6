#include "shell/settings_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/paths.hpp"

namespace cvl::shell {
namespace {

Status write_file_replacing(const std::filesystem::path& target, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return fail(os_error_text(ec.value()));
  auto tmp = target.parent_path() / ("." + target.filename().string() + "." +
                                     std::to_string(::getpid()) + ".tmp");
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(last_os_error());
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail(os_error_text(e));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(os_error_text(e));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(os_error_text(e));
  }
  return {};
}

Result<OrderedJson> read_store_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT || !std::filesystem::exists(path)) return OrderedJson::object();
    return fail(last_os_error());
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return OrderedJson::object();
  auto j = OrderedJson::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    return fail("el archivo " + path.filename().string() + " no es un objeto JSON válido");
  }
  return j;
}

}  // namespace

Result<std::shared_ptr<SettingsStore>> SettingsStore::open(std::filesystem::path path,
                                                           int autosave_ms) {
  auto data = CVL_TRY(read_store_file(path));
  std::shared_ptr<SettingsStore> s(new SettingsStore(std::move(path), autosave_ms));
  s->data_ = std::move(data);
  return s;
}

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
    dirty_ = true;
  }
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
    dirty_ = true;
  }
  changed();
}

Status SettingsStore::reload() {
  auto data = CVL_TRY(read_store_file(path_));
  std::lock_guard lock(mu_);
  data_ = std::move(data);
  dirty_ = false;
  return {};
}

Status SettingsStore::save() {
  std::string text;
  {
    std::lock_guard lock(mu_);
    text = data_.dump(2);
    dirty_ = false;
  }
  auto r = write_file_replacing(path_, text);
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
  std::lock_guard lock(mu_);
  if (auto it = stores_.find(name); it != stores_.end()) return it->second;
  auto dir = CVL_TRY(user_data_folder());
  auto store = CVL_TRY(SettingsStore::open(dir / name, autosave_ms));
  std::weak_ptr<SettingsStore> weak = store;
  auto pending = std::make_shared<bool>(false);
  store->on_change = [this, weak, pending, autosave_ms] {
    if (!scheduler_ || *pending) return;
    *pending = true;
    scheduler_(autosave_ms, [weak, pending] {
      *pending = false;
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
    if (s->dirty()) (void)s->save();
  }
}

}  // namespace cvl::shell
