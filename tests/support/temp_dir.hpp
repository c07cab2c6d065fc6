#pragma once
// A temporary folder owned by the test; removed with everything in it on destruction.
#include <filesystem>
#include <string>

namespace cvl::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "cvl-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

}  // namespace cvl::test
