/*
 * Turns the page's menu JSON and key combinations into plain structs, refusing malformed input
 * before a menu or key grab is attempted. A menu goes through parse_menu_items, which passes each
 * non-empty accelerator to parse_accelerator and keeps what gtk_accelerator_text makes of it, so
 * an entry carries GTK's text and not the page's. Global shortcuts take the same two steps. Calls
 * share nothing but constant lookup tables, and a failure yields an error instead of a partial
 * result.
 */
#include "menu/menu_model.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace cvl::menu {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char holding a non-ASCII byte can be.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The key part of a combination, as GDK names it; empty when unknown.
std::string key_name(std::string_view key) {
  static const std::map<std::string, std::string, std::less<>> punct{
      {",", "comma"},      {".", "period"},       {"/", "slash"},      {"?", "question"},
      {"-", "minus"},      {"=", "equal"},        {";", "semicolon"},  {"'", "apostrophe"},
      {"[", "bracketleft"}, {"]", "bracketright"}, {"\\", "backslash"}, {"`", "grave"},
      {"+", "plus"}};
  // Looked up with the lowered key, so a new entry must be spelled in lower case on its left side
  // or it will not be found.
  static const std::map<std::string, std::string, std::less<>> named{
      {"comma", "comma"},   {"period", "period"},     {"plus", "plus"},       {"minus", "minus"},
      {"enter", "Return"},  {"return", "Return"},     {"escape", "Escape"},   {"esc", "Escape"},
      {"space", "space"},   {"tab", "Tab"},           {"backspace", "BackSpace"},
      {"delete", "Delete"}, {"del", "Delete"},        {"insert", "Insert"},   {"home", "Home"},
      {"end", "End"},       {"pageup", "Page_Up"},    {"pagedown", "Page_Down"},
      {"up", "Up"},         {"down", "Down"},         {"left", "Left"},       {"right", "Right"},
      {"arrowup", "Up"},    {"arrowdown", "Down"},    {"arrowleft", "Left"},  {"arrowright", "Right"}};
  // A single character is settled here. "S" and "s" both give "s", so a capital does not imply
  // Shift.
  if (key.size() == 1) {
    unsigned char c = static_cast<unsigned char>(key[0]);
    if (std::isalpha(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    if (std::isdigit(c)) return std::string(key);
    if (auto it = punct.find(key); it != punct.end()) return it->second;
    return {};
  }
  std::string k = lower(key);
  if (auto it = named.find(k); it != named.end()) return it->second;
  // Key codes of the page's keyboard events: "Digit2", "KeyS".
  if (k.size() == 6 && k.starts_with("digit") && std::isdigit(static_cast<unsigned char>(k[5]))) {
    return k.substr(5);
  }
  if (k.size() == 4 && k.starts_with("key") && std::isalpha(static_cast<unsigned char>(k[3]))) {
    return k.substr(3);
  }
  // "F12" gives n = 1 * 10 + 2 = 12. "F0" and "F25" fall through to the empty result, and at most
  // two digits means n cannot overflow.
  if (k.size() >= 2 && k.size() <= 3 && k[0] == 'f') {
    int n = 0;
    for (char c : k.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return {};
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  return {};
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto invalid = [&] { return fail("atajo inválido: " + std::string(text)); };
  Accelerator a;
  std::vector<std::string_view> parts;
  // "Ctrl++" names the plus key itself.
  std::string_view rest = text;
  // "Ctrl++" leaves "Ctrl" to split and gets "+" back as its last part. A lone "+" is too short
  // for this and is refused as two empty parts.
  bool plus_key = text.size() >= 2 && text.ends_with("++");
  if (plus_key) rest = text.substr(0, text.size() - 2);
  std::size_t start = 0;
  while (true) {
    auto plus = rest.find('+', start);
    parts.push_back(rest.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (plus_key) parts.push_back("+");
  // Empty text and a trailing plus, as in "Ctrl+", both end in an empty part.
  if (parts.empty() || parts.back().empty()) return invalid();
  // Everything before the last part must be a modifier, in any order or case; repeats only set the
  // same flag again. With no modifier at all, the key alone is accepted.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = lower(parts[i]);
    if (m == "commandorcontrol" || m == "cmdorctrl" || m == "control" || m == "ctrl") {
      a.ctrl = true;
    } else if (m == "shift") {
      a.shift = true;
    } else if (m == "alt" || m == "option") {
      a.alt = true;
    } else if (m == "super" || m == "meta" || m == "command" || m == "cmd") {
      a.super = true;
    } else {
      return invalid();
    }
  }
  a.key = key_name(parts.back());
  if (a.key.empty()) return invalid();
  return a;
}

// The fixed modifier order gives "Shift+Ctrl+2" and "Ctrl+Shift+2" the same text,
// "<Control><Shift>2", so refill_gtk_menu sees no change between them.
std::string gtk_accelerator_text(const Accelerator& a) {
  std::string out;
  if (a.ctrl) out += "<Control>";
  if (a.shift) out += "<Shift>";
  if (a.alt) out += "<Alt>";
  if (a.super) out += "<Super>";
  return out + a.key;
}

Result<std::vector<MenuItemDef>> parse_menu_items(const Json& items) {
  if (!items.is_array()) return fail("menú inválido: se esperaba una lista de entradas");
  std::vector<MenuItemDef> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Json& it = items[i];
    auto bad = [&](const std::string& why) {
      return fail("menú inválido: entrada " + std::to_string(i) + ": " + why);
    };
    if (!it.is_object()) return bad("no es un objeto");
    MenuItemDef def;
    // A missing or non-string kind counts as "item"; only an unknown string is refused.
    std::string kind = it.contains("kind") && it["kind"].is_string() ? it["kind"].get<std::string>() : "item";
    if (kind == "separator") {
      def.kind = MenuItemDef::Kind::Separator;
      out.push_back(std::move(def));
      continue;
    }
    if (kind == "check") {
      def.kind = MenuItemDef::Kind::Check;
    } else if (kind != "item") {
      return bad("tipo desconocido " + kind);
    }
    // Uniqueness is not checked: entries sharing an id report the same one when activated.
    if (!it.contains("id") || !it["id"].is_string() || it["id"].get_ref<const std::string&>().empty()) {
      return bad("falta el id");
    }
    if (!it.contains("text") || !it["text"].is_string()) return bad("falta el texto");
    def.id = it["id"].get<std::string>();
    def.text = it["text"].get<std::string>();
    // Null means the same as absent and keeps the struct's default, here enabled.
    if (it.contains("enabled") && !it["enabled"].is_null()) {
      if (!it["enabled"].is_boolean()) return bad("enabled no es booleano");
      def.enabled = it["enabled"].get<bool>();
    }
    if (it.contains("checked") && !it["checked"].is_null()) {
      if (!it["checked"].is_boolean()) return bad("checked no es booleano");
      def.checked = it["checked"].get<bool>();
    }
    // An empty or non-string accelerator means no key hint, but a malformed one fails the whole
    // menu.
    if (it.contains("accelerator") && it["accelerator"].is_string() &&
        !it["accelerator"].get_ref<const std::string&>().empty()) {
      auto acc = parse_accelerator(it["accelerator"].get<std::string>());
      if (!acc) return bad(acc.error());
      def.accelerator = gtk_accelerator_text(*acc);
    }
    out.push_back(std::move(def));
  }
  return out;
}

}  // namespace cvl::menu
