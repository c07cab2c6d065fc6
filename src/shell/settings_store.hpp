#pragma once
// JSON key-value stores of the per-user data folder ("settings.json", "flows.json"), opened by
// name, kept in memory and saved a short while after each change (or at once on request).
// Secret keys (the agent token and the webhook header value of "settings.json") are plain in
// memory and sealed in the file (secrets/secrets.hpp); a plain value found in the file is read
// as it is and sealed at the next save.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl::shell {

class SettingsStore {
 public:
  // Reads the file (a missing file is an empty store; a file that is not a JSON object fails).
  static Result<std::shared_ptr<SettingsStore>> open(std::filesystem::path path, int autosave_ms,
                                                     std::vector<std::string> sealed_keys = {});

  std::optional<Json> get(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool has(const std::string& key) const;
  bool remove(const std::string& key);
  std::vector<std::string> keys() const;
  OrderedJson entries() const;
  std::size_t size() const;
  void clear();
  Status reload();
  // Writes the whole store (temporary sibling, then rename).
  Status save();
  bool dirty() const;
  int autosave_ms() const { return autosave_ms_; }
  const std::filesystem::path& path() const { return path_; }

  // Called after each change; the registry uses it to schedule the automatic save.
  std::function<void()> on_change;

 private:
  SettingsStore(std::filesystem::path path, int autosave_ms, std::vector<std::string> sealed_keys)
      : path_(std::move(path)), autosave_ms_(autosave_ms), sealed_keys_(std::move(sealed_keys)) {}
  void changed();
  // Opens the sealed values of freshly read data; one that does not open is kept aside.
  void unseal_loaded(OrderedJson& data, std::map<std::string, Json>& unreadable) const;
  Result<std::string> sealed_text(OrderedJson data, const std::map<std::string, Json>& unreadable) const;
  mutable std::mutex mu_;
  std::filesystem::path path_;
  int autosave_ms_;
  OrderedJson data_ = OrderedJson::object();
  bool dirty_ = false;
  std::vector<std::string> sealed_keys_;
  // Sealed values that did not open (a lost key): written back unchanged until the key is set.
  std::map<std::string, Json> unreadable_;
};

// The stores opened so far, by file name. A name is one plain file name in the data folder.
class SettingsStores {
 public:
  // Runs fn once, `ms` milliseconds from now, on the main loop.
  using Scheduler = std::function<void(int ms, std::function<void()> fn)>;
  void set_scheduler(Scheduler s) { scheduler_ = std::move(s); }

  // Opens the store (or answers the one already open under that name).
  Result<std::shared_ptr<SettingsStore>> load(const std::string& name, int autosave_ms = 100);
  std::shared_ptr<SettingsStore> find(const std::string& name);
  // Saves every store with unsaved changes (before the process ends).
  void flush_all();

  static Status check_name(const std::string& name);

 private:
  std::mutex mu_;
  Scheduler scheduler_;
  std::map<std::string, std::shared_ptr<SettingsStore>> stores_;
};

}  // namespace cvl::shell
