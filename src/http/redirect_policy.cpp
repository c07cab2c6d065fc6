/*
 * Decides whether a redirect may be followed by comparing scheme, host and port of its target with
 * those of the chain's first URL.
 */
#include "http/redirect_policy.hpp"

#include "http/url.hpp"

namespace cvl::http {
namespace {

struct Side {
  std::string scheme;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
};

Side side_of(std::string_view url) {
  auto parts = parse_url(url);
  // An unreadable URL gives a Side without host or port, which the policy refuses.
  if (!parts) return {};
  return {parts->scheme, parts->host, parts->port};
}

}  // namespace

Status same_host_redirect_policy(std::string_view next, std::span<const std::string> previous) {
  // The list includes the request just answered, so 10 entries still allow the tenth redirect and
  // 11 refuse the next.
  if (previous.size() >= 11) return fail("demasiados redirects");
  if (previous.empty()) return ok();
  // Every hop is compared with the URL as first sent, not with the hop before it.
  const Side from = side_of(previous.front());
  const Side to = side_of(next);
  const bool same_host = from.host && to.host && *from.host == *to.host;
  const bool downgrade = from.scheme == "https" && to.scheme != "https";
  // The one change of port allowed: http on 80 to https on 443. From http on 8080 to https on 8443
  // is refused.
  const bool upgrade = from.scheme == "http" && from.port == 80 && to.scheme == "https" &&
                       to.port == 443;
  if (from.port) {
    if (to.port == from.port) {
      if (same_host && !downgrade) return ok();
    } else if (same_host && upgrade) {
      return ok();
    }
  }
  return fail("redirect bloqueado: " + from.scheme + "://" + from.host.value_or("?") +
              " \u2192 " + to.scheme + "://" + to.host.value_or("?") +
              " (solo se siguen dentro del mismo host y sin bajar a http)");
}

}  // namespace cvl::http
