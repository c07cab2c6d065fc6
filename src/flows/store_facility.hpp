#pragma once
// The flows store's native side, offered to the main page as the shell facility "flows.*":
//   flows.seal {values}          each text sealed for the file (secrets/secrets.hpp); a text that
//                                is already sealed stays as it is
//   flows.unseal {values}        each stored text opened (a plain one answers unchanged); null for
//                                a sealed text that does not open under this user's key
//   flows.setAsideUnreadable {}  when "flows.json" exists and is not a JSON object, moves it to
//                                "flows.json.unreadable-YYYYMMDD-HHMMSS" (a free name, never
//                                replacing anything) and answers that name; else null
// Values are never logged or put into error texts: they are tokens and header values.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "shell/facility.hpp"

namespace cvl::flows {

inline constexpr const char* kFlowsFileName = "flows.json";

// Moves an unreadable store file in `folder` aside; answers the new file name, or nothing when
// the file is missing or readable.
Result<std::optional<std::string>> set_aside_unreadable(const std::filesystem::path& folder);

std::shared_ptr<shell::Facility> make_flows_store_facility();

}  // namespace cvl::flows
