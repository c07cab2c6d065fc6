/*
 * Reads version text into a Version and ranks two of them. parse_version peels the text from the
 * outside in: the leading v, the build part after the first '+', the pre-release after the first
 * '-', and then exactly three numbers must remain. compare_versions relies on what parsing
 * enforced, above all that numeric identifiers carry no leading zeros, so it expects values that
 * came through parse_version.
 */
#include "autoupdate/version.hpp"

#include <charconv>

namespace cvl::autoupdate {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "0" passes and "01" does not. A number beyond 64 bits makes from_chars report an error, so it is
// refused rather than wrapped.
bool numeric_part(std::string_view s, std::uint64_t& out) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool identifier_ok(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Empty pieces are kept, so "1.2.3-" yields one empty identifier, which identifier_ok then
// refuses.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    auto i = s.find(sep);
    out.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return out;
    s.remove_prefix(i + 1);
  }
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  auto bad = [&] { return fail("versión inválida: " + std::string(text)); };
  std::string_view s = text;
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
  Version v;
  v.text = std::string(s);
  // The build part goes first because it may hold a hyphen: in "1.2.3+a-b" the search for '-'
  // would otherwise find a pre-release.
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    for (auto id : split(s.substr(plus + 1), '.')) {
      if (!identifier_ok(id)) return bad();
    }
    s = s.substr(0, plus);
  }
  std::string_view core = s;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    for (auto id : split(s.substr(dash + 1), '.')) {
      if (!identifier_ok(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) return bad();
      v.pre.emplace_back(id);
    }
  }
  auto parts = split(core, '.');
  if (parts.size() != 3 || !numeric_part(parts[0], v.major) || !numeric_part(parts[1], v.minor) ||
      !numeric_part(parts[2], v.patch)) {
    return bad();
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  auto three = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = three(a.major, b.major)) return c;
  if (int c = three(a.minor, b.minor)) return c;
  if (int c = three(a.patch, b.patch)) return c;
  if (a.pre.empty() || b.pre.empty()) {
    return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  }
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const auto& x = a.pre[i];
    const auto& y = b.pre[i];
    bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      // Compare numerically without overflow: shorter is smaller (no leading zeros).
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      // Equal lengths make text order the numeric order: "10" < "12".
      if (x != y) return x < y ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  // With all shared identifiers equal the longer list ranks higher: "rc" < "rc.1".
  return three(a.pre.size(), b.pre.size());
}

}  // namespace cvl::autoupdate
