// The file commands. Every argument is read before any disk work; the run mode of each
// (main thread for the three no-effect commands, blocking pool for the rest) is the
// dispatcher's.
#include <mutex>
#include <utility>

#include "core/command.hpp"
#include "files/file_ops.hpp"
#include "files/image_files.hpp"
#include "files/naming.hpp"

namespace cvl::files {
namespace {

// Moves of files that another platform's sandbox reports; nothing fills it here, so it stays
// empty, but it is read under its lock like any shared list.
struct BookmarkMoves {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> moves;
};

// The static is built on the first call, so each command run in the process reads the same list
// under the same mutex.
BookmarkMoves& bookmark_moves() {
  static BookmarkMoves list;
  return list;
}

}  // namespace

void register_commands(Dispatcher& d) {
  // The path is read only so that a call without it still fails; its value is dropped and the
  // answer is null.
  d.on_value("grant_access", [](Ctx&, Args& a) -> Result<Json> {
    (void)CVL_TRY(a.get<std::string>("path"));
    return nullptr;
  });
  d.on_value("bookmark_moves", [](Ctx&, Args&) -> Result<Json> {
    auto& list = bookmark_moves();
    std::lock_guard lock(list.mu);
    Json out = Json::array();
    // Each move becomes a two-element array: a move from "/a" to "/b" is answered as ["/a","/b"],
    // and an empty list as [].
    for (const auto& [from, to] : list.moves) out.push_back(Json::array({from, to}));
    return out;
  });
  d.on_value("default_cloud_folder", [](Ctx&, Args&) -> Result<Json> { return nullptr; });

  d.on_value("load_image_file", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    return Json(CVL_TRY(load_image_file(path)));
  });
  d.on_value("load_image_thumb", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    // Zero is accepted here: thumbnail_size counts it as 1.
    auto max_side = CVL_TRY(a.get<std::uint32_t>("maxSide"));
    return Json(CVL_TRY(load_image_thumb(path, max_side)));
  });

  d.on_value("rename_file", [](Ctx&, Args& a) -> Result<Json> {
    auto from = CVL_TRY(a.get<std::string>("from"));
    auto to = CVL_TRY(a.get<std::string>("to"));
    // The answer is the target path, also when both names are equal and the disk was not touched.
    return Json(CVL_TRY(rename_file(from, to)));
  });
  d.on_value("save_image", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    auto data_url = CVL_TRY(a.get<std::string>("dataUrl"));
    // Decoding finishes before the writer starts, so a malformed data URL fails with the file at
    // this path unchanged.
    CVL_TRY_VOID(write_data_url_file(path, data_url));
    return nullptr;
  });
  d.on_value("save_binary", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    // Bare base64, without the data URL header that save_image takes.
    auto base64 = CVL_TRY(a.get<std::string>("base64"));
    CVL_TRY_VOID(save_binary(path, base64));
    return nullptr;
  });

  d.on_value("unique_path", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    auto reserve = CVL_TRY(a.get<bool>("reserve"));
    return Json(CVL_TRY(unique_path(path, reserve)));
  });
  d.on_value("next_indexed_path", [](Ctx&, Args& a) -> Result<Json> {
    auto folder = CVL_TRY(a.get<std::string>("folder"));
    auto prefix = CVL_TRY(a.get<std::string>("prefix"));
    auto reserve = CVL_TRY(a.get<bool>("reserve"));
    // Optional arguments are read with opt: a missing suffix reaches next_indexed_path as an empty
    // optional instead of failing the command.
    auto suffix = CVL_TRY(a.opt<std::string>("suffix"));
    return Json(CVL_TRY(next_indexed_path(folder, prefix, reserve, suffix)));
  });
  d.on_value("release_indexed_path", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    CVL_TRY_VOID(release_indexed_path(path));
    return nullptr;
  });

  d.on_value("remove_file", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    auto prune = CVL_TRY(a.opt<bool>("pruneDir"));
    // Without pruneDir the parent folder stays. With it, the folder goes only if it is empty, and
    // that is tried even when the file was already gone.
    CVL_TRY_VOID(remove_file(path, prune.value_or(false)));
    return nullptr;
  });
  d.on_value("backup_file", [](Ctx&, Args& a) -> Result<Json> {
    auto from = CVL_TRY(a.get<std::string>("from"));
    auto root = CVL_TRY(a.get<std::string>("backupRoot"));
    auto subfolder = CVL_TRY(a.opt<std::string>("subfolder"));
    // The answer is where the copy really went, which callers cannot derive: if another file's
    // backup holds "a.png", this one may land at "a-2.png". A subfolder that cleans to nothing,
    // such as "..", puts the copy directly in the root.
    return Json(CVL_TRY(backup_file(from, root, subfolder)));
  });
  d.on_value("path_exists", [](Ctx&, Args& a) -> Result<Json> {
    auto path = CVL_TRY(a.get<std::string>("path"));
    // Links are followed, so a dangling link answers false, as does a path that cannot be
    // examined; a folder answers true.
    return Json(path_exists(path));
  });
  d.on_value("existing_paths", [](Ctx&, Args& a) -> Result<Json> {
    auto paths = CVL_TRY(a.get<std::vector<std::string>>("paths"));
    // Keeps the input order and duplicates, but unlike path_exists leaves out folders.
    return Json(existing_paths(paths));
  });
}

}  // namespace cvl::files
