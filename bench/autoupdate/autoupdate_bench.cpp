// Verifying an update package (prehashed and legacy minisign signatures) and installing it over
// a program file, at the sizes a release of this program has.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "autoupdate/install.hpp"
#include "autoupdate/minisign.hpp"

namespace {

using namespace cvl::autoupdate;

// Each benchmark fills a fixture with random bytes and a fresh key pair, signs the data once
// before timing starts, and then repeats one operation on the same input. Key, secret and data
// belong together: a signature carries the key's id and is checked against that key. The install
// benchmark hands over a callback that rereads the written file and runs the same verification on
// it, so its figure includes both the disk round trip and the signature check.
struct Fixture {
  PublicKey key;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
  std::vector<std::uint8_t> data;

  explicit Fixture(std::size_t size) : data(size) {
    // Must come before the key and random calls; a result of 1 means already initialised, so just
    // negative values are failures.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(key.key.data(), secret.data());
    randombytes_buf(key.key_id.data(), key.key_id.size());
    randombytes_buf(data.data(), data.size());
  }

  Signature sign(bool prehashed) const {
    Signature s;
    s.prehashed = prehashed;
    s.key_id = key.key_id;
    s.trusted_comment = "timestamp:1 file:corvalinth";
    if (prehashed) {
      // The prehashed form signs a 64-byte BLAKE2b digest, while the legacy form below signs the
      // data itself.
      std::array<std::uint8_t, 64> hash{};
      crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(s.signature.data(), nullptr, hash.data(), hash.size(), secret.data());
    } else {
      crypto_sign_detached(s.signature.data(), nullptr, data.data(), data.size(), secret.data());
    }
    // The second signature covers the 64 bytes of the first followed by the trusted comment, so it
    // must be made last, once both are final.
    std::vector<std::uint8_t> global(s.signature.begin(), s.signature.end());
    global.insert(global.end(), s.trusted_comment.begin(), s.trusted_comment.end());
    crypto_sign_detached(s.global_signature.data(), nullptr, global.data(), global.size(), secret.data());
    return s;
  }
};

void BM_Verify(benchmark::State& state) {
  // The argument is in MiB: 56 << 20 gives 58,720,256 bytes.
  Fixture f(static_cast<std::size_t>(state.range(0)) << 20);
  Signature sig = f.sign(state.range(1) != 0);
  for (auto _ : state) {
    if (!verify(f.data, sig, f.key)) state.SkipWithError("verification failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.data.size()));
  state.SetLabel(state.range(1) ? "prehashed" : "legacy");
}
BENCHMARK(BM_Verify)->Args({56, 1})->Args({56, 0})->Unit(benchmark::kMillisecond);

// Writing beside the program, flushing, reading back to verify, renaming over it.
void BM_ReplaceExecutable(benchmark::State& state) {
  Fixture f(static_cast<std::size_t>(state.range(0)) << 20);
  Signature sig = f.sign(true);
  auto dir = std::filesystem::temp_directory_path() / ("cvl-bench-update-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto target = dir / "corvalinth";
  std::ofstream(target) << "old";
  for (auto _ : state) {
    auto r = replace_executable(f.data, target, [&](const std::filesystem::path& written) -> cvl::Status {
      std::ifstream in(written, std::ios::binary);
      std::vector<std::uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return verify(back, sig, f.key);
    });
    if (!r) state.SkipWithError(r.error().c_str());
  }
  std::filesystem::remove_all(dir);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.data.size()));
}
BENCHMARK(BM_ReplaceExecutable)->Arg(56)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
