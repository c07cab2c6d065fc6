#pragma once
// Nesting limit for JSON texts that come from outside. The JSON library parses, copies and
// writes nested values recursively: a quarter-megabyte of "[" overflows the stack of the thread
// that touches it, so deeper texts are refused before they are parsed.
#include <cstddef>
#include <string_view>

#include "core/json.hpp"

namespace cvl {

inline constexpr std::size_t kMaxJsonDepth = 512;

// True when no array or object in the text nests deeper than `max_depth` (strings are skipped,
// so brackets inside them do not count). Says nothing else about the text's validity.
inline bool json_depth_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// Why a JSON text from outside is refused before it is parsed, or nullptr when it may be parsed.
// A NUL byte is refused because the JSON reader ends the text there and would accept whatever
// follows it unseen.
inline const char* outside_json_refusal(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "JSON text holds a NUL byte";
  if (!json_depth_within(text)) return "JSON nested too deeply";
  return nullptr;
}

// Parses a JSON text from outside; a refused or malformed text reads as discarded.
inline Json parse_outside_json(std::string_view text) {
  if (outside_json_refusal(text) != nullptr) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

}  // namespace cvl
