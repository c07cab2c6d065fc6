#pragma once
// HTTP GET for the updater on a libcurl handle of its own: http and https only (redirects to
// https only), TLS verified against the system's roots or, when a CA file is given in code, that
// file alone; a byte limit; download notifications.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace cvl::autoupdate {

struct FetchOptions {
  std::string ca_file;  // empty: the system's roots
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds total_timeout{0};  // 0: none, a stall limit applies instead
  std::size_t max_bytes = 0;                   // required
  std::string user_agent;
};

struct FetchProgress {
  // Once, before the first chunk (or at the end of an empty body): the announced length.
  std::function<void(std::optional<std::uint64_t>)> started;
  std::function<void(std::size_t)> chunk;
  std::function<void()> finished;
};

Result<std::vector<std::uint8_t>> fetch(const std::string& url, const FetchOptions& options,
                                        const FetchProgress* progress = nullptr);

}  // namespace cvl::autoupdate
