#pragma once
// Failures are values: every fallible call answers Result<T>, whose error is the text that
// reaches the user (most often a Spanish sentence) or the operating system's "... (os error N)".
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace cvl {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

inline Status ok() { return {}; }

// strerror text + " (os error N)", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int err);
// os_error_text(errno), read at the call.
std::string last_os_error();

}  // namespace cvl

// Propagation: `auto v = CVL_TRY(expr);` returns the error from the enclosing function (which
// must answer some Result<...>) or yields the value. For Result<void> use CVL_TRY_VOID.
#define CVL_TRY(...)                                                          \
  ({                                                                          \
    auto cvl_try_r_ = (__VA_ARGS__);                                          \
    if (!cvl_try_r_) return std::unexpected<std::string>(std::move(cvl_try_r_.error())); \
    std::move(*cvl_try_r_);                                                   \
  })

#define CVL_TRY_VOID(...)                                                     \
  do {                                                                        \
    auto cvl_try_r_ = (__VA_ARGS__);                                          \
    if (!cvl_try_r_) return std::unexpected<std::string>(std::move(cvl_try_r_.error())); \
  } while (0)
