#include "http/redirect_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cvl::http {
namespace {

struct Case {
  std::vector<std::string> previous;
  std::string next;
  bool follow;
  std::string message;  // when refused
};

TEST(SameHostRedirectPolicy, DecidesEachHopAgainstTheUrlAsFirstSent) {
  const std::string refused_ab =
      "redirect bloqueado: http://a \u2192 https://b (solo se siguen dentro del mismo host y sin "
      "bajar a http)";
  const std::vector<Case> cases = {
      // Nothing requested yet.
      {{}, "http://x/", true, ""},
      // Same host and port.
      {{"http://host/"}, "http://host/next", true, ""},
      {{"http://host:8080/a"}, "http://host:8080/b?x=1", true, ""},
      // The one upgrade: http on 80 to https on 443.
      {{"http://host/"}, "https://host/", true, ""},
      {{"http://host:80/"}, "https://host:443/", true, ""},
      {{"http://host/"}, "https://host:8443/", false, ""},
      // Same port, different scheme, no downgrade.
      {{"http://host:8080/"}, "https://host:8080/", true, ""},
      // Downgrades, whatever the ports.
      {{"https://host/"}, "http://host/", false, ""},
      {{"https://host:443/"}, "http://host:443/", false, ""},
      // Other host, other port.
      {{"http://host/"}, "http://other/", false, ""},
      {{"http://host:8080/"}, "http://host:8081/", false, ""},
      {{"http://127.0.0.1:9/"}, "http://localhost:9/", false, ""},
      // Host comparison is on the parsed (lower-cased) host.
      {{"http://HOST/"}, "http://host/x", true, ""},
      // Chains are compared with the first URL, not with the hop before.
      {{"https://a/", "https://a/x"}, "http://a/y", false, ""},
      {{"http://a/", "https://a/x"}, "http://a/y", true, ""},
      // Other schemes never follow from http.
      {{"http://host/"}, "ftp://host/", false, ""},
      {{"http://host/"}, "file:///etc/passwd", false, ""},
      // The message names both sides without ports or paths.
      {{"http://a:80/p?q=secret"}, "https://b:443/other?t=1", false, refused_ab},
      {{"http://a/"}, "https://b/", false, refused_ab},
      // A side without a host shows "?".
      {{"http://a/"},
       "file:///etc/passwd",
       false,
       "redirect bloqueado: http://a \u2192 file://? (solo se siguen dentro del mismo host y "
       "sin bajar a http)"},
      // IPv6 hosts keep their brackets.
      {{"http://[::1]:8080/"}, "http://[::1]:8080/x", true, ""},
  };
  for (const auto& c : cases) {
    auto r = same_host_redirect_policy(c.next, c.previous);
    EXPECT_EQ(r.has_value(), c.follow) << c.previous.front() << " -> " << c.next;
    if (!c.message.empty()) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.message);
    }
    if (!c.follow && !r) {
      EXPECT_TRUE(r.error().starts_with("redirect bloqueado: ")) << r.error();
    }
  }
}

TEST(SameHostRedirectPolicy, TenRedirectsAreFollowedAndTheEleventhStops) {
  std::vector<std::string> previous = {"http://h/"};
  for (int i = 1; i <= 10; ++i) {
    auto r = same_host_redirect_policy("http://h/" + std::to_string(i), previous);
    ASSERT_TRUE(r.has_value()) << "redirect " << i;
    previous.push_back("http://h/" + std::to_string(i));
  }
  ASSERT_EQ(previous.size(), 11u);
  auto r = same_host_redirect_policy("http://h/11", previous);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "demasiados redirects");
}

}  // namespace
}  // namespace cvl::http
