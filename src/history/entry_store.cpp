/*
 * Stores each capture as an image file and a metadata file, and treats an entry as present only
 * when both exist. EntryStore resolves its folder first and then takes mu_ for the disk work.
 * Listings pair the files by stem, delete those left without a partner and read the rest; the free
 * functions do the naming, pairing and reading and take no lock themselves.
 */
#include "history/entry_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "capture/atomic_write.hpp"
#include "capture/data_url.hpp"
#include "core/paths.hpp"
#include "core/utf8.hpp"

namespace cvl::history {
namespace {

constexpr std::size_t kMaxIdBytes = 64;

// The whole file, or errno.
Result<std::string> read_whole(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error());
  std::string out;
  struct stat st{};
  // The size is only a hint to save reallocations; the loop reads until end of file, so a file
  // that grows or shrinks meanwhile still reads correctly.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the read's error is kept first.
      int e = errno;
      ::close(fd);
      return fail(os_error_text(e));
    }
    if (got == 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return out;
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::string invalid_id_text(std::string_view id) {
  return "id de captura inválido: " + std::string(id);
}

bool valid_capture_id(std::string_view id) {
  // With neither "." nor "/" allowed, an id stays a single name inside the folder and cannot be
  // "..", and its stem ends where the extension begins.
  if (id.empty() || id.size() > kMaxIdBytes) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
  });
}

Result<std::filesystem::path> capture_entry_path(const std::filesystem::path& folder,
                                                 std::string_view id, std::string_view ext) {
  if (!valid_capture_id(id)) return fail(invalid_id_text(id));
  std::string name(id);
  name += '.';
  name += ext;
  return folder / name;
}

Result<std::filesystem::path> history_folder() {
  auto base = CVL_TRY(user_data_folder());
  return base / "history";
}

Result<std::filesystem::path> recovery_folder() {
  auto base = CVL_TRY(user_data_folder());
  return base / "recovery";
}

std::optional<std::vector<std::string>> list_folder_file_names(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir);
    if (e == nullptr) break;  // end, or a failed step: what was read so far stands
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    // A name left out here never reaches the pairing, so its file is not deleted as an orphan
    // either.
    if (!is_valid_utf8(name)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

PairedFiles pair_capture_files(const std::vector<std::string>& names) {
  std::set<std::string> images;
  std::set<std::string> metas;
  for (const auto& name : names) {
    // Names starting with a dot are neither entries nor orphans, so the cleanup leaves them alone.
    // The same holds for other extensions, which fall through both tests below.
    if (name.empty() || name.front() == '.' || name.size() < 4) continue;
    if (ends_with(name, ".png")) {
      images.insert(name.substr(0, name.size() - 4));
    } else if (name.size() == 4) {
      continue;
    } else if (ends_with(name, ".json")) {
      metas.insert(name.substr(0, name.size() - 5));
    }
  }
  PairedFiles out;
  // std::set<std::string> orders by bytes (char_traits<char>::compare is unsigned memcmp).
  auto img = images.begin();
  auto met = metas.begin();
  // Walks both sorted sets together; the smaller stem has no partner. Images {a, b} and metadata
  // {b, c} give orphan image a, then id b, then orphan metadata c once the images have run out.
  while (img != images.end() || met != metas.end()) {
    if (met == metas.end() || (img != images.end() && *img < *met)) {
      out.orphans.push_back({*img, true});
      ++img;
    } else if (img == images.end() || *met < *img) {
      out.orphans.push_back({*met, false});
      ++met;
    } else {
      out.ids.push_back(*img);
      ++img;
      ++met;
    }
  }
  return out;
}

std::vector<std::string> read_capture_metas(const std::filesystem::path& folder,
                                            const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    auto text = read_whole(folder / (id + ".json"));
    if (!text || !is_valid_utf8(*text)) continue;
    out.push_back(std::move(*text));
  }
  return out;
}

Result<std::string> read_png_data_url(const std::filesystem::path& file) {
  auto bytes = CVL_TRY(read_whole(file));
  return std::string(capture::kPngDataUrlPrefix) + capture::base64_encode(as_bytes(bytes));
}

// ---- EntryStore -----------------------------------------------------------------------------

std::optional<std::vector<std::string>> EntryStore::paired_ids(const std::filesystem::path& folder) {
  auto names = list_folder_file_names(folder);
  if (!names) return std::nullopt;
  auto paired = pair_capture_files(*names);
  // Call with mu_ held, or a put that has written its image but not yet its metadata would lose
  // the image. Stems are not checked as ids here: any lone .png or .json whose name passed the
  // pairing is deleted.
  for (const auto& o : paired.orphans) {
    auto file = folder / (o.stem + (o.is_image ? ".png" : ".json"));
    ::unlink(file.c_str());  // failures ignored: the next listing tries again
  }
  return std::move(paired.ids);
}

Status EntryStore::put(std::string_view id, std::string_view meta,
                       const std::optional<std::string>& image) {
  auto folder = CVL_TRY(folder_());
  // A bad data URL is reported before a bad id, and decoding needs no lock.
  std::optional<std::vector<std::uint8_t>> png;
  if (image) png = CVL_TRY(capture::decode_png_data_url(*image));

  std::lock_guard lock(mu_);
  // The image goes first, so the metadata file appears only once its image is in place. If the
  // metadata write fails for a new id, the lone image is an orphan that the next listing deletes.
  if (png) {
    auto png_path = CVL_TRY(capture_entry_path(folder, id, "png"));
    CVL_TRY_VOID(capture::atomic_write_file(png_path, *png));
  }
  // Built again because the block above is skipped without an image; in that case this is also
  // where a bad id is refused.
  auto png_path = CVL_TRY(capture_entry_path(folder, id, "png"));
  struct stat st{};
  if (::stat(png_path.c_str(), &st) != 0) return fail("falta la imagen de la captura");
  auto json_path = CVL_TRY(capture_entry_path(folder, id, "json"));
  CVL_TRY_VOID(capture::atomic_write_file(json_path, as_bytes(meta)));
  return ok();
}

Result<std::vector<std::string>> EntryStore::list_metas() {
  auto folder = CVL_TRY(folder_());
  std::lock_guard lock(mu_);
  auto ids = paired_ids(folder);
  // A folder that cannot be opened, such as one not created yet, answers an empty list rather than
  // an error.
  if (!ids) return std::vector<std::string>{};
  // Still under the lock, so no put or remove of this store can come between pairing and reading.
  // The result may be shorter than ids, since unreadable texts are dropped.
  return read_capture_metas(folder, *ids);
}

Result<OrderedJson> EntryStore::list_entries() {
  auto folder = CVL_TRY(folder_());
  std::lock_guard lock(mu_);
  OrderedJson out = OrderedJson::array();
  auto ids = paired_ids(folder);
  if (!ids) return out;
  for (const auto& id : *ids) {
    // Both reads are attempted; a metadata text never goes out without its image.
    auto meta = read_whole(folder / (id + ".json"));
    auto image = read_png_data_url(folder / (id + ".png"));
    // An entry that fails to read is left out of this answer only; its files stay on disk.
    if (!meta || !is_valid_utf8(*meta) || !image) continue;
    OrderedJson entry = OrderedJson::object();
    entry["meta"] = std::move(*meta);
    entry["image"] = std::move(*image);
    out.push_back(std::move(entry));
  }
  return out;
}

Result<std::string> EntryStore::image(std::string_view id) {
  auto folder = CVL_TRY(folder_());
  auto path = CVL_TRY(capture_entry_path(folder, id, "png"));
  std::lock_guard lock(mu_);
  return read_png_data_url(path);
}

Status EntryStore::remove(const std::vector<std::string>& ids) {
  auto folder = CVL_TRY(folder_());
  std::lock_guard lock(mu_);
  // Ids are checked one at a time, not up front. If only one of the two files gets deleted, the
  // other becomes an orphan and the next listing tries to delete it.
  for (const auto& id : ids) {
    auto json_path = CVL_TRY(capture_entry_path(folder, id, "json"));
    ::unlink(json_path.c_str());
    auto png_path = CVL_TRY(capture_entry_path(folder, id, "png"));
    ::unlink(png_path.c_str());
  }
  return ok();
}

Status EntryStore::clear() {
  auto folder = CVL_TRY(folder_());
  std::lock_guard lock(mu_);
  std::error_code ec;
  // This takes the folder itself and everything in it, including files the pairing would ignore.
  std::filesystem::remove_all(folder, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return fail(os_error_text(ec.value()));
  return ok();
}

}  // namespace cvl::history
