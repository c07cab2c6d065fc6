// Sealing of secret values: round trip, the key file's place and mode, plain values passing
// through, and refusal of values that do not open under this user's key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.hpp"
#include "secrets/secrets.hpp"
#include "support/temp_dir.hpp"

namespace cvl::secrets {
namespace {

// Each case starts with a configuration folder of its own, so no key exists yet.
class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string before setenv runs, because changing the variable may invalidate the
    // pointer getenv returned.
    saved_ = old ? old : "";
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  void TearDown() override { setenv("XDG_CONFIG_HOME", saved_.c_str(), 1); }

 private:
  // A member, so the folder exists before SetUp points the variable at it and lasts until after
  // TearDown.
  test::TempDir config_{"cvl-secrets"};
  std::string saved_;
};

TEST_F(Secrets, SealedValueOpensAndNeverShowsThePlainText) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  auto sealed = seal(token);
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_TRUE(is_sealed(*sealed));
  EXPECT_EQ(sealed->find(token), std::string::npos);
  // The first ten characters are searched for on their own, so a sealed text that leaks just a
  // part of the token fails too.
  EXPECT_EQ(sealed->find("0123456789"), std::string::npos);
  auto again = seal(token);
  ASSERT_TRUE(again);
  EXPECT_NE(*sealed, *again) << "a fresh nonce for every seal";
  EXPECT_EQ(unseal(*sealed).value(), token);
  EXPECT_EQ(unseal(*again).value(), token);
  // Texts that are not tokens survive too: empty, multi-byte, NUL inside.
  for (std::string v : {std::string(), std::string("Bearer ñandú ✓"), std::string("a\0b", 3)}) {
    // The value with the NUL was built with an explicit length of 3; from a bare literal it would
    // end after "a" and the case would test nothing.
    EXPECT_EQ(unseal(seal(v).value()).value(), v);
  }
}

TEST_F(Secrets, KeyIsMadeOnFirstUseInThePrivateConfigFolderNotTheDataFolder) {
  auto path = key_file_path().value();
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(seal("x"));
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(path.parent_path(), user_config_folder().value());
  EXPECT_NE(path.parent_path(), user_data_folder().value());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  // The folder is held to less than the file: the owner's bits are free, but anything for group or
  // others fails. 0700 passes, 0750 leaves 050.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(std::filesystem::file_size(path), 32u);
}

TEST_F(Secrets, PlainValuesPassThroughUnchanged) {
  // The last three are near misses of the sealed form: no version, another version, a leading
  // space. They count as plain text and must not be refused as broken sealed values.
  for (std::string v : {"", "plain-token", "cvl-sealed", "cvl-sealed:v2:abc", " cvl-sealed:v1:x"}) {
    auto r = unseal(v);
    ASSERT_TRUE(r) << v;
    EXPECT_EQ(*r, v);
  }
  EXPECT_FALSE(std::filesystem::exists(key_file_path().value())) << "reading plain values makes no key";
}

TEST_F(Secrets, ValuesThatDoNotOpenUnderThisKeyAreRefused) {
  auto sealed = seal("secret").value();
  std::string tampered = sealed;
  // The replacement always differs from what was there: an 'A' becomes 'B', anything else becomes
  // 'A'. The length stays the same.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(unseal(tampered));
  EXPECT_FALSE(unseal(std::string(kSealedPrefix) + "not base64 !!"));
  // Well-formed base64, but of just three bytes, so this refusal has to come from a step after
  // decoding.
  EXPECT_FALSE(unseal(std::string(kSealedPrefix) + "AAAA"));
  // Another user's (or a lost) key: a new key cannot open the old value.
  std::filesystem::remove(key_file_path().value());
  // Sealing makes the new key. Without this line the next unseal would fail for want of a key, not
  // because the key is the wrong one.
  ASSERT_TRUE(seal("other"));
  auto r = unseal(sealed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().find("secret"), std::string::npos);
}

TEST_F(Secrets, DamagedOrMissingKeyIsAnErrorNotAnEmptyValue) {
  auto sealed = seal("secret").value();
  auto path = key_file_path().value();
  // Five bytes where a key has 32.
  test::write_file(path, "short");
  EXPECT_FALSE(unseal(sealed));
  EXPECT_FALSE(seal("x")) << "a damaged key is never replaced silently";
  std::filesystem::remove(path);
  EXPECT_FALSE(unseal(sealed)) << "opening never makes a new key";
}

TEST_F(Secrets, ConcurrentFirstUseAgreesOnOneKey) {
  std::vector<std::string> sealed(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    // Each thread writes its own element and the vector is not resized, so no lock is needed. A
    // failed seal becomes "", which unseal passes through as plain text and the comparison with
    // "v0", "v1" and so on then catches.
    threads.emplace_back([&, i] { sealed[i] = seal("v" + std::to_string(i)).value_or(""); });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    auto r = unseal(sealed[i]);
    ASSERT_TRUE(r) << i << ": " << r.error();
    EXPECT_EQ(*r, "v" + std::to_string(i));
  }
}

}  // namespace
}  // namespace cvl::secrets
