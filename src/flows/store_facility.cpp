/*
 * Answers the page's flows.* requests: sealing and unsealing lists of texts, and moving a broken
 * store file out of the way. FlowsStoreFacility picks the helper by operation name and reports its
 * result or error through done. The move keeps the old content under a new name, so the store's
 * own name becomes free.
 */
#include "flows/store_facility.hpp"

#include <ctime>
#include <fstream>
#include <sstream>

#include "core/paths.hpp"
#include "files/file_ops.hpp"
#include "secrets/secrets.hpp"

namespace cvl::flows {
namespace {

bool readable_store(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file inserts nothing into ss, which leaves text empty and so counts as an empty store
  // below.
  const std::string text = ss.str();
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return true;  // an empty store
  // The false argument makes a syntax error come back as a discarded value instead of an
  // exception. Valid JSON of another kind, such as an array, is also rejected.
  auto j = Json::parse(text, nullptr, false);
  return !j.is_discarded() && j.is_object();
}

std::string local_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

Result<std::vector<std::string>> texts_of(const Json& args) {
  auto it = args.find("values");
  if (it == args.end() || !it->is_array()) return fail("argumento values inválido");
  std::vector<std::string> out;
  for (const auto& v : *it) {
    // One value that is not a string fails the whole request, so the answers can match the inputs
    // by position.
    if (!v.is_string()) return fail("argumento values inválido");
    out.push_back(v.get<std::string>());
  }
  return out;
}

Result<Json> seal_all(const Json& args) {
  auto values = CVL_TRY(texts_of(args));
  Json out = Json::array();
  for (const auto& v : values) {
    // Skipping sealed texts avoids sealing them twice when a list mixes old and new values. One
    // failed seal fails the whole list.
    out.push_back(secrets::is_sealed(v) ? v : CVL_TRY(secrets::seal(v)));
  }
  return out;
}

Result<Json> unseal_all(const Json& args) {
  auto values = CVL_TRY(texts_of(args));
  Json out = Json::array();
  for (const auto& v : values) {
    auto plain = secrets::unseal(v);
    // A text that does not open becomes null in its own place, and the others are still answered.
    out.push_back(plain ? Json(*plain) : Json(nullptr));
  }
  return out;
}

class FlowsStoreFacility final : public shell::Facility {
 public:
  bool handles(std::string_view op) const override {
    return op == "flows.seal" || op == "flows.unseal" || op == "flows.setAsideUnreadable";
  }

  void call(const std::string&, const std::string& op, const Json& args, shell::FacilityDone done) override {
    if (op == "flows.seal") return done(seal_all(args));
    if (op == "flows.unseal") return done(unseal_all(args));
    // Everything but the two operations above lands here, so a new name in handles needs its own
    // branch before this line.
    auto folder = user_data_folder();
    if (!folder) return done(fail(folder.error()));
    auto moved = set_aside_unreadable(*folder);
    if (!moved) return done(fail(moved.error()));
    done(*moved ? Json(**moved) : Json(nullptr));
  }
};

}  // namespace

Result<std::optional<std::string>> set_aside_unreadable(const std::filesystem::path& folder) {
  const auto file = folder / kFlowsFileName;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return std::optional<std::string>{};
  if (readable_store(file)) return std::optional<std::string>{};
  const std::string base = std::string(kFlowsFileName) + ".unreadable-" + local_stamp();
  for (int n = 1; n < 1000; ++n) {
    std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    const auto target = folder / name;
    if (std::filesystem::exists(target, ec)) continue;
    auto moved = files::move_no_replace(file, target);
    if (moved) return std::optional<std::string>(name);
    // A failed move is a name collision only if the target now exists; otherwise the error is real
    // and another name would not help.
    if (std::filesystem::exists(target, ec)) continue;  // taken while we moved: try the next
    return fail(moved.error());
  }
  return fail("no hay un nombre libre para apartar " + std::string(kFlowsFileName));
}

std::shared_ptr<shell::Facility> make_flows_store_facility() { return std::make_shared<FlowsStoreFacility>(); }

}  // namespace cvl::flows
