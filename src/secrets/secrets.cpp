/*
 * Encrypts short secret strings with libsodium's secretbox under one key file per user, and opens
 * them again. Both directions start libsodium first, then load the key into a holder that wipes it
 * on leaving scope, and then work on one buffer laid out as nonce, authentication tag, ciphertext.
 * Sealing may create the key file, while unsealing refuses when there is none, since a fresh
 * random key could not open a value sealed earlier.
 */
#include "core/unique_fd.hpp"
#include "secrets/secrets.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "core/file_io.hpp"
#include "core/paths.hpp"

namespace cvl::secrets {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// The key's bytes are wiped whatever way the holder goes away.
struct KeyHolder {
  Key bytes{};
  // sodium_memzero is used because a plain memset on memory about to die may be optimised away.
  ~KeyHolder() { sodium_memzero(bytes.data(), bytes.size()); }
};

using Fd = UniqueFd;

// sodium_init answers 1 when the library is already running, so only a negative result is a
// failure and repeated calls cost nothing.
Status init_sodium() {
  if (sodium_init() < 0) return fail("no se pudo iniciar la biblioteca de cifrado");
  return {};
}

// Loops because read may deliver fewer bytes than asked; end of file before n bytes is an error,
// so a success means the buffer is full.
Status read_exact(int fd, unsigned char* out, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, out, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(last_os_error());
    if (r == 0) return fail("la clave de los valores protegidos está incompleta");
    out += r;
    n -= static_cast<std::size_t>(r);
  }
  return {};
}

// Opens an existing key file: a regular file of exactly the key's size, owned by this user. A
// file that others may read is narrowed to the owner again.
Result<bool> read_key(const std::filesystem::path& path, Key& key) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    // False means "no key yet" and lets load_key create one. Other failures stay errors, so a key
    // that exists but can't be read is never taken for a missing one.
    if (errno == ENOENT) return false;
    return fail(last_os_error());
  }
  struct stat st {};
  // The checks go through the open descriptor, not the path, so they describe the very file that
  // is read below.
  if (::fstat(fd.get(), &st) != 0) return fail(last_os_error());
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    return fail("la clave de los valores protegidos no es un archivo propio del usuario");
  }
  if (st.st_size != static_cast<off_t>(key.size())) {
    return fail("la clave de los valores protegidos está dañada");
  }
  // For example 0644 & 077 is 044, so the mode is set to 0600; the key is still read if that
  // change fails.
  if ((st.st_mode & 077) != 0) (void)::fchmod(fd.get(), 0600);
  CVL_TRY_VOID(read_exact(fd.get(), key.data(), key.size()));
  return true;
}

// Makes a new key: written in full to a private temporary file, then linked into place, so a
// reader never sees half a key and two processes creating it at once agree on one.
Result<bool> create_key(const std::filesystem::path& path, Key& key) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail(os_error_text(ec.value()));
  (void)::chmod(path.parent_path().c_str(), 0700);
  randombytes_buf(key.data(), key.size());
  // A name of its own per attempt: threads of one process may be making the key at once.
  auto tmp = path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                                   std::to_string(randombytes_random()) + ".tmp");
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return fail(last_os_error());
  auto wrote = write_all(fd.get(), std::span<const std::uint8_t>(key.data(), key.size()));
  // The data is flushed before the file gets its final name, so a crash can't leave that name on
  // an unwritten key. The first error is the one kept.
  if (wrote && ::fsync(fd.get()) != 0) wrote = fail(last_os_error());
  if (::close(fd.release()) != 0 && wrote) wrote = fail(last_os_error());
  if (!wrote) {
    ::unlink(tmp.c_str());
    return std::unexpected(wrote.error());
  }
  // link fails with EEXIST where rename would replace the target; replacing a key would make
  // everything sealed under it unreadable.
  int linked = ::link(tmp.c_str(), path.c_str());
  // Saved at once, because the unlink that follows may change errno.
  int link_errno = errno;
  ::unlink(tmp.c_str());
  if (linked != 0) {
    if (link_errno == EEXIST) return false;  // another process was first: use its key
    return fail(os_error_text(link_errno));
  }
  return true;
}

// Tries to read, then create, then read again. The second read serves the caller that lost the
// race in create_key: its buffer still holds its own unused random key, which the winner's bytes
// overwrite.
Status load_key(Key& key, bool create) {
  auto path = CVL_TRY(key_file_path());
  if (CVL_TRY(read_key(path, key))) return {};
  if (!create) return fail("no hay clave para abrir los valores protegidos");
  if (CVL_TRY(create_key(path, key))) return {};
  if (CVL_TRY(read_key(path, key))) return {};
  return fail("no se pudo crear la clave de los valores protegidos");
}

}  // namespace

bool is_sealed(std::string_view stored) { return stored.starts_with(kSealedPrefix); }

Result<std::filesystem::path> key_file_path() {
  auto dir = CVL_TRY(user_config_folder());
  return dir / kKeyFileName;
}

Result<std::string> seal(std::string_view plain) {
  CVL_TRY_VOID(init_sodium());
  KeyHolder key;
  CVL_TRY_VOID(load_key(key.bytes, true));
  // Nonce (24 bytes), tag (16) and ciphertext, which is as long as the plain text: a 5-byte value
  // gives 45 bytes, which become 60 Base64 characters.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key.bytes.data());
  std::string out(kSealedPrefix);
  std::size_t b64_len = sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string b64(b64_len, '\0');
  sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64_len - 1);  // the encoder's terminating NUL
  return out + b64;
}

Result<std::string> unseal(std::string_view stored) {
  if (!is_sealed(stored)) return std::string(stored);
  CVL_TRY_VOID(init_sodium());
  std::string_view b64 = stored.substr(kSealedPrefix.size());
  std::vector<unsigned char> box(b64.size());
  std::size_t len = 0;
  // With no end pointer given, trailing characters that are not Base64 make the decoder fail. The
  // length check keeps the unsigned subtractions below from wrapping; exactly 40 bytes is valid
  // and holds an empty value.
  if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return fail("un valor protegido está dañado");
  }
  KeyHolder key;
  CVL_TRY_VOID(load_key(key.bytes, false));
  std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const unsigned char* nonce = box.data();
  // The tag is verified with the key, so a wrong key and altered data both end here and can't be
  // told apart.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES, len - crypto_secretbox_NONCEBYTES,
                                 nonce, key.bytes.data()) != 0) {
    sodium_memzero(plain.data(), plain.size());
    return fail("no se pudo abrir un valor protegido con la clave de este usuario");
  }
  return plain;
}

}  // namespace cvl::secrets
