// Minisign verification with signatures made by the minisign tool, version order, manifests.
#include <gtest/gtest.h>

#include <vector>

#include "autoupdate/minisign.hpp"
#include "autoupdate/updater.hpp"
#include "autoupdate/version.hpp"
#include "fixtures.hpp"

namespace cvl::autoupdate {
namespace {

using test::base64_of;
using test::KeyPair;
using test::TempDir;

// Values above 127 may be negative as char; the conversion to unsigned bytes keeps their bit
// pattern.
std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key = test::make_key_pair(dir.path(), "release");
    other = test::make_key_pair(dir.path(), "other");
    // The same bytes go to disk, where the tool signs them, and stay in memory, where verify reads
    // them. The pattern runs through every byte value, so NUL bytes and line ends are covered.
    payload = "the new program\n";
    for (int i = 0; i < 5000; ++i) payload += static_cast<char>(i * 7 + 3);
    test::write_file(file, payload);
  }
  TempDir dir{"cvl-minisign"};
  KeyPair key, other;
  // This initialiser uses dir, so dir must stay declared above it.
  std::filesystem::path file = dir / "package.bin";
  std::string payload;
};

TEST_F(MinisignTest, LegacyAndPrehashedSignaturesBothVerify) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // Both rounds write to the same .minisig path, and the returned text is that of the current
    // round.
    std::string sig_text = test::sign_file(key, file, legacy);
    auto pub = parse_public_key(key.pub_text());
    ASSERT_TRUE(pub) << pub.error();
    // The manifest carries the signature file in base64, the raw text reads the same.
    for (const std::string& form : {sig_text, base64_of(sig_text)}) {
      auto sig = parse_signature(form);
      ASSERT_TRUE(sig) << sig.error();
      // The form is read from the signature itself; verify gets no other hint about which one it
      // is.
      EXPECT_EQ(sig->prehashed, !legacy);
      auto v = verify(bytes_of(payload), *sig, *pub);
      EXPECT_TRUE(v) << v.error();
    }
    // The configuration's form of the key: the key file in base64.
    auto pub64 = parse_public_key(base64_of(key.pub_text()));
    ASSERT_TRUE(pub64) << pub64.error();
    EXPECT_EQ(pub64->key, pub->key);
  }
}

TEST_F(MinisignTest, RefusesWhatDoesNotMatch) {
  auto pub = *parse_public_key(key.pub_text());
  auto wrong = *parse_public_key(other.pub_text());
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // The comment is given explicitly because the edits below look for and replace its exact text.
    auto sig = *parse_signature(test::sign_file(key, file, legacy, "timestamp:42 file:package.bin"));

    auto tampered = bytes_of(payload);
    // A single flipped bit in the middle keeps the length, so nothing but the signature can notice
    // it.
    tampered[tampered.size() / 2] ^= 0x01;
    auto r = verify(tampered, sig, pub);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "la firma del paquete no es válida");

    // Another key: its id already differs.
    r = verify(bytes_of(payload), sig, wrong);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("otra clave"), std::string::npos) << r.error();

    // Another key that claims the right id: the signature itself fails.
    auto impostor = wrong;
    // With the right id the quick comparison of ids passes, so only the cryptographic check can
    // refuse this key.
    impostor.key_id = pub.key_id;
    EXPECT_FALSE(verify(bytes_of(payload), sig, impostor));

    // An edited trusted comment: the package signature holds, the global one does not.
    auto edited = sig;
    // The error names the comment, which shows that the package signature was accepted first and
    // the failure came from the second one.
    edited.trusted_comment = "timestamp:42 file:package.bin version:9.9.9";
    r = verify(bytes_of(payload), edited, pub);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("comentario de confianza"), std::string::npos) << r.error();

    // The same, edited in the signature file's text.
    std::string text = test::read_file(file.string() + ".minisig");
    auto at = text.find("timestamp:42");
    ASSERT_NE(at, std::string::npos);
    // The replacement has the same 12 characters' length. Parsing still succeeds because it checks
    // only the format; the edit is found in verify.
    text.replace(at, 12, "timestamp:43");
    auto reparsed = parse_signature(text);
    ASSERT_TRUE(reparsed) << reparsed.error();
    EXPECT_FALSE(verify(bytes_of(payload), *reparsed, pub));

    // Switching the algorithm tag between legacy and prehashed breaks it too.
    auto switched = sig;
    // A legacy signature covers the file and a prehashed one its hash, so reading one as the other
    // checks the wrong message.
    switched.prehashed = !switched.prehashed;
    EXPECT_FALSE(verify(bytes_of(payload), switched, pub));
  }
}

TEST(MinisignParse, RefusesMalformedKeysAndSignatures) {
  // The cases run from empty text and text that is not Base64, through files with no key line, to
  // a comment followed by a line that is not a usable key.
  const std::vector<std::string> keys = {
      "", "not base64 at all!", base64_of("hello"), base64_of("untrusted comment: x\n"),
      "untrusted comment: x\nRWQ=\n",
      // A signature's line where the key belongs.
      "untrusted comment: x\nRUQv/V2V832o1qXe7uUYJsCpFQEA2jffJKctby+Uy+3VisUjal9k0vAV\n"};
  for (const auto& k : keys) EXPECT_FALSE(parse_public_key(k)) << k;
  // A signature needs its four lines and fields of the right size: the cases lack some lines, or
  // have all four with values that are too short.
  const std::vector<std::string> sigs = {
      "", "untrusted comment: a\n", "untrusted comment: a\nAAAA\ntrusted comment: b\nAAAA\n",
      base64_of("untrusted comment: only\n")};
  for (const auto& s : sigs) EXPECT_FALSE(parse_signature(s)) << s;
}

// Key and signature lines are read with the strict Base64 reader: a byte at or above 0x80 in
// place of a letter is refused (a lenient reader maps it onto a letter and accepts the line).
TEST_F(MinisignTest, BytesAboveAsciiInBase64LinesAreRefused) {
  std::string sig_text = test::sign_file(key, file, false);
  // Walks past line_no line ends, so lines count from 0, and sets the top bit of that line's third
  // character; an A, 0x41, becomes 0xC1. The text is passed by value, so the caller's copy stays
  // intact.
  auto high_bit = [](std::string text, int line_no) {
    std::size_t at = 0;
    for (int i = 0; i < line_no; ++i) at = text.find('\n', at) + 1;
    text[at + 2] = static_cast<char>(static_cast<unsigned char>(text[at + 2]) | 0x80);
    return text;
  };
  // The unchanged texts must parse first, otherwise the refusals below would prove nothing.
  ASSERT_TRUE(parse_public_key(key.pub_text()));
  EXPECT_FALSE(parse_public_key(high_bit(key.pub_text(), 1)));
  ASSERT_TRUE(parse_signature(sig_text));
  EXPECT_FALSE(parse_signature(high_bit(sig_text, 1)));
  EXPECT_FALSE(parse_signature(high_bit(sig_text, 3)));
}

// The less obvious cases: numeric parts compare as numbers, so rc.2 comes before rc.10; a word
// ranks above a number, so alpha comes after 1; when all else is equal the shorter pre-release
// comes first; build metadata is ignored; a leading v is accepted.
TEST(Versions, OrderBySemanticPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"1.7.0", "1.7.0", 0},          {"v1.7.0", "1.7.0", 0},       {"1.7.1", "1.7.0", 1},
      {"1.8.0", "1.7.9", 1},          {"2.0.0", "1.99.99", 1},      {"1.10.0", "1.9.0", 1},
      {"1.7.0-rc.1", "1.7.0", -1},    {"1.7.0-rc.2", "1.7.0-rc.10", -1},
      {"1.7.0-alpha", "1.7.0-1", 1},  {"1.7.0-rc", "1.7.0-rc.1", -1}, {"1.7.0+build5", "1.7.0", 0},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.a);
    auto b = parse_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    int got = compare_versions(*a, *b);
    // Reduces the result to -1, 0 or 1, so compare_versions may return any number with the right
    // sign.
    EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
  }
  // Three numeric parts are required. Leading zeros are refused in the parts and in numeric
  // pre-release fields, as are an empty pre-release and surrounding spaces.
  for (const char* bad : {"", "1.7", "1.7.0.1", "01.7.0", "1.x.0", "1.7.0-", "1.7.0-01", " 1.7.0"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

TEST(Manifest, ReadsTheEntryOfThisPlatformOnlyForNewerVersions) {
  auto current = *parse_version("1.7.0");
  // Only the version varies, so the different outcomes below come from the comparison alone.
  auto manifest = [](const std::string& version) {
    return R"({"version":")" + version +
           R"(","notes":"n","pub_date":"2026-07-01T00:00:00Z","notes_i18n":{"es":"e"},
              "platforms":{"linux-x86_64":{"url":"https://h/p","signature":"c2ln"}}})";
  };
  auto newer = read_manifest(manifest("1.8.0"), current, kPlatform);
  ASSERT_TRUE(newer) << newer.error();
  ASSERT_TRUE(newer->has_value());
  EXPECT_EQ((*newer)->version, "1.8.0");
  EXPECT_EQ((*newer)->notes, "n");
  EXPECT_EQ((*newer)->url, "https://h/p");
  // The update keeps the complete manifest, so fields the reader does not extract, such as the
  // translated notes, remain available.
  EXPECT_EQ((*newer)->manifest["notes_i18n"]["es"], "e");
  for (const char* v : {"1.7.0", "1.6.9", "v1.7.0", "1.7.0-rc.1"}) {
    auto r = read_manifest(manifest(v), current, kPlatform);
    ASSERT_TRUE(r) << v << ": " << r.error();
    // Equal and older versions are not errors, even though their manifests hold a complete
    // platform entry.
    EXPECT_FALSE(r->has_value()) << v;
  }
}

TEST(Manifest, MalformedManifestsAreErrors) {
  auto current = *parse_version("1.7.0");
  // Entries that test the platform part use 1.8.0, newer than the current version, so an
  // up-to-date answer cannot hide the fault. They cover another platform's entry, a missing url or
  // signature, a file URL and notes that are not text. The last joins a valid manifest, a NUL byte
  // and more text: the length of 1 keeps the NUL in the string, and a reader that stopped there
  // would wrongly accept it.
  const std::vector<std::string> bad = {
      "", "not json", "[]", R"({"notes":"x"})", R"({"version":180})", R"({"version":"1.8"})",
      R"({"version":"1.8.0"})", R"({"version":"1.8.0","platforms":[]})",
      R"({"version":"1.8.0","platforms":{"windows-x86_64":{"url":"https://h/p","signature":"s"}}})",
      R"({"version":"1.8.0","platforms":{"linux-x86_64":{"url":"https://h/p"}}})",
      R"({"version":"1.8.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
      R"({"version":"1.8.0","platforms":{"linux-x86_64":{"url":"file:///etc/passwd","signature":"s"}}})",
      R"({"version":"1.8.0","notes":5,"platforms":{"linux-x86_64":{"url":"https://h/p","signature":"s"}}})",
      std::string(R"({"version":"1.8.0","platforms":{"linux-x86_64":{"url":"https://h/p","signature":"s"}}})") +
          std::string("\0", 1) + "trailing",
  };
  for (const auto& m : bad) EXPECT_FALSE(read_manifest(m, current, kPlatform)) << m;
}

}  // namespace
}  // namespace cvl::autoupdate
