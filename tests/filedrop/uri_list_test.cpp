#include "filedrop/uri_list.hpp"

#include <gtest/gtest.h>

namespace cvl::filedrop {
namespace {

TEST(UriList, LocalFilesInOrderOthersLeftOut) {
  struct Case {
    std::string list;
    std::vector<std::string> paths;
  } cases[] = {
      {"file:///tmp/a.png\r\nfile:///tmp/b.txt\r\n", {"/tmp/a.png", "/tmp/b.txt"}},
      // Escapes are decoded; names may hold spaces and non-ASCII letters.
      {"file:///home/u/Mis%20capturas/ni%C3%B1o.png", {"/home/u/Mis capturas/niño.png"}},
      {"# a comment\nfile:///tmp/x.png\n\n", {"/tmp/x.png"}},
      {"file://localhost/tmp/y.png", {"/tmp/y.png"}},
      // Another host's file, web addresses and junk have no local path.
      {"file://otherhost/tmp/z.png\nhttps://example.invalid/a.png\nnot a uri\n", {}},
      // The drag-out folder is the page's to recognise: paths come through unchanged.
      {"file:///tmp/cvl-drag-abc/captura.png", {"/tmp/cvl-drag-abc/captura.png"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(paths_from_uri_list(c.list), c.paths) << c.list;
}

}  // namespace
}  // namespace cvl::filedrop
