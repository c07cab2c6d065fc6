// The version is written once, in the project's CMake file: the identity header and the
// embedded configuration are generated from it, and the front end's package must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/identity.hpp"
#include "core/json.hpp"
#include "shell/app_config.hpp"
#include "support/temp_dir.hpp"

namespace cvl::shell {
namespace {

std::filesystem::path source_dir() {
  const char* src = std::getenv("CVL_SOURCE_DIR");
  return src ? std::filesystem::path(src) : std::filesystem::path();
}

TEST(Version, OneSourceForEveryPlaceThatShowsIt) {
  ASSERT_FALSE(source_dir().empty()) << "CVL_SOURCE_DIR is set by CTest";
  EXPECT_EQ(app_config().identity.version, kVersion) << "the embedded configuration";
  Json package = Json::parse(test::read_file(source_dir() / "web/package.json"));
  EXPECT_EQ(package.value("version", ""), kVersion) << "web/package.json";
  // The configuration file need not repeat the version; when it does, it must agree.
  Json config = Json::parse(test::read_file(source_dir() / "config/app.json"));
  if (config["identity"].contains("version")) EXPECT_EQ(config["identity"]["version"], kVersion);
}

}  // namespace
}  // namespace cvl::shell
