#pragma once
// The updater: check the release manifest, download this platform's package with progress,
// verify it against the configured minisign key, install it over the running executable.
//
// The manifest (see README, "Release manifest"): {"version", "notes"?, "notes_i18n"?,
// "pub_date"?, "platforms": {"linux-x86_64": {"url", "signature"}}}. An update is offered only
// when its version is newer than the running one.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autoupdate/fetch.hpp"
#include "autoupdate/minisign.hpp"
#include "autoupdate/version.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl::autoupdate {

inline constexpr std::string_view kPlatform = "linux-x86_64";

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in order; the first that answers counts
  std::string pubkey;                  // minisign public key (key file text or its base64)
  std::string current_version;
  std::filesystem::path target;  // the executable that an install replaces
  std::string platform = std::string(kPlatform);
  std::string ca_file;  // empty: the system's roots (tests give their own CA here, in code)
  std::chrono::milliseconds manifest_timeout{30000};
  std::size_t max_manifest_bytes = 1u << 20;
  std::size_t max_package_bytes = 512u << 20;
};

// The updater section of the application configuration ({"updater": {"endpoints", "pubkey"}})
// with the identity's version; the target is the running executable.
Result<UpdaterConfig> config_from_app_json(std::string_view app_json_text);
// The running executable's path, resolved now (before any replacement).
Result<std::filesystem::path> running_executable();

struct Update {
  std::string version;  // as the manifest gives it
  std::string current_version;
  std::string notes;
  std::string date;
  Json manifest;  // the whole manifest, for fields of the front end's own (notes_i18n)
  std::string url;
  std::string signature;
};

// A downloaded package whose signature verified.
struct Package {
  std::string version;
  std::vector<std::uint8_t> bytes;
  Signature signature;
};

// Reads a manifest: nothing when its version is not newer than `current`.
Result<std::optional<Update>> read_manifest(std::string_view text, const Version& current,
                                            std::string_view platform);

class Updater {
 public:
  // Refuses a configuration without an endpoint, with a malformed key or running version.
  static Result<Updater> create(UpdaterConfig config);

  const UpdaterConfig& config() const { return config_; }

  Result<std::optional<Update>> check() const;
  // Downloads and verifies; a package that fails verification is an error, never a Package.
  Result<Package> download(const Update& update, const FetchProgress* progress = nullptr) const;
  // Writes the package beside the target, verifies what was written and renames it into place.
  Status install(const Package& package) const;

 private:
  Updater(UpdaterConfig config, PublicKey key, Version current)
      : config_(std::move(config)), key_(key), current_(std::move(current)) {}
  FetchOptions fetch_options(bool manifest) const;

  UpdaterConfig config_;
  PublicKey key_;
  Version current_;
};

}  // namespace cvl::autoupdate
