#pragma once
// JSON values cross the command bridge. Free values list their members in ascending byte order
// (Json); records with a defined member order use OrderedJson. Output is always compact.
#include <nlohmann/json.hpp>

namespace cvl {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
}  // namespace cvl
