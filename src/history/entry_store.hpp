#pragma once
// A folder of capture entries: per capture id one `<id>.png` (the image bytes exactly as the
// page sent them) and one `<id>.json` (the metadata text, never parsed here). The history and
// the recovery stores are two instances over two folders.
//
// Each store has one lock. Puts, listings, removes and clears of one folder never overlap, so
// a listing that deletes orphans can never take the image of an entry whose metadata is about
// to be written. Every file replacement is an atomic write.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl::history {

// "id de captura inválido: " + the id as given.
std::string invalid_id_text(std::string_view id);
// 1 to 64 bytes of A-Z, a-z, 0-9, "-" and "_".
bool valid_capture_id(std::string_view id);
// folder / (id + "." + ext), or the invalid-id text.
Result<std::filesystem::path> capture_entry_path(const std::filesystem::path& folder,
                                                 std::string_view id, std::string_view ext);

Result<std::filesystem::path> history_folder();
Result<std::filesystem::path> recovery_folder();

// Names of the folder's entries that read as valid UTF-8; nullopt when the folder cannot be
// read at all.
std::optional<std::vector<std::string>> list_folder_file_names(const std::filesystem::path& folder);

struct PairedFiles {
  std::vector<std::string> ids;  // stems with both files, ascending byte order
  struct Orphan {
    std::string stem;
    bool is_image;  // the lone file is `<stem>.png` (else `<stem>.json`)
  };
  std::vector<Orphan> orphans;   // stems with one file, ascending byte order
};
PairedFiles pair_capture_files(const std::vector<std::string>& names);

// `<id>.json` of each id as UTF-8 text; ids whose file cannot be read or is not UTF-8 are left out.
std::vector<std::string> read_capture_metas(const std::filesystem::path& folder,
                                            const std::vector<std::string>& ids);

// "data:image/png;base64," + base64 of the file's bytes, or the read's OS error text.
Result<std::string> read_png_data_url(const std::filesystem::path& file);

class EntryStore {
 public:
  using FolderResolver = std::function<Result<std::filesystem::path>()>;
  explicit EntryStore(FolderResolver folder) : folder_(std::move(folder)) {}
  EntryStore(const EntryStore&) = delete;
  EntryStore& operator=(const EntryStore&) = delete;

  // Image (when given) first, then the metadata. Null image: only the metadata of an entry
  // whose image is already on disk is replaced ("falta la imagen de la captura" otherwise).
  Status put(std::string_view id, std::string_view meta, const std::optional<std::string>& image);
  // The metadata texts in ascending id order; orphans deleted first.
  Result<std::vector<std::string>> list_metas();
  // {meta, image} records in ascending id order; orphans deleted first.
  Result<OrderedJson> list_entries();
  Result<std::string> image(std::string_view id);
  // Stops at the first invalid id (those before it are removed). Delete failures are ignored.
  Status remove(const std::vector<std::string>& ids);
  // Removes the whole folder; a missing folder counts as done.
  Status clear();

 private:
  // Lists the folder under the lock and deletes orphans; nullopt when it cannot be read.
  std::optional<std::vector<std::string>> paired_ids(const std::filesystem::path& folder);

  FolderResolver folder_;
  std::mutex mu_;
};

// The application's two stores (one lock each), a managed state: the history and recovery
// commands reach them through the states registry.
struct CaptureStores {
  EntryStore history{history_folder};
  EntryStore recovery{recovery_folder};
};

}  // namespace cvl::history
