/*
 * Turns the text of a file drag into local paths: each line is trimmed, blank and comment lines
 * are dropped, and GLib decodes the remaining URIs.
 */
#include "filedrop/uri_list.hpp"

#include <glib.h>

namespace cvl::filedrop {

std::vector<std::string> paths_from_uri_list(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < list.size()) {
    auto end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // A NUL inside the line would end the C string handed to GLib early and yield a different,
    // shorter path, so the line is skipped.
    if (line.empty() || line.front() == '#' || line.find('\0') != std::string_view::npos) continue;
    std::string uri(line);
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    bool local = path && (!host || !*host || g_strcmp0(host, "localhost") == 0);
    if (local) out.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return out;
}

}  // namespace cvl::filedrop
