#pragma once
// The one redirect rule of every outgoing request: follow only within the host of the URL as
// first sent, never from https down to anything else, and at most ten times.
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace cvl::http {

// `next` is the redirect's target, `previous` the URLs already requested in this chain, the
// first of them the URL as first sent. Answers ok() to follow, or the reason to stop.
Status same_host_redirect_policy(std::string_view next, std::span<const std::string> previous);

}  // namespace cvl::http
