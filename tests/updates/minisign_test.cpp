/*
 * Checks minisign signature verification and public key parsing against real output of the
 * minisign command line tool. SetUp makes two password-less key pairs, release and other, and
 * writes the package. sign() signs the package with a chosen key in legacy or prehashed mode and
 * returns the .minisig text, and key() parses a .pub file. The tests feed good forms, tampered
 * forms and garbage to verify_minisign and parse_minisign_public_key, and match errors by
 * substring.
 */
#include "app/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "tests/updates/test_support.h"

namespace veldrane {
namespace {

using test::bytes_of;
using test::read_text;
using test::run;
using test::ScratchDir;
using test::write_text;

// Keys and signatures come from the real minisign tool, so the checks are against what release
// maintainers will actually produce.
class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops with a clear message when the tool is missing, rather than failing later at key
    // generation.
    ASSERT_EQ(run("minisign -v"), 0) << "minisign is not installed";
    for (const char* name : {"release", "other"}) {
      auto base = dir.path / name;
      ASSERT_EQ(run("minisign -G -W -p " + base.string() + ".pub -s " + base.string() + ".key"), 0);
    }
    write_text(dir.path / "package.tar.gz", package);
  }

  std::string sign(const char* key, bool legacy,
                   const std::string& comment = "timestamp:1 file:package.tar.gz") {
    // Each key and mode pair writes its own file, so the legacy and prehashed signatures of one
    // test do not overwrite each other.
    auto out = dir.path / (std::string(key) + (legacy ? ".legacy" : ".prehashed") + ".minisig");
    std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
                      (dir.path / key).string() + ".key -m " +
                      (dir.path / "package.tar.gz").string() + " -x " + out.string() + " -t '" +
                      comment + "'";
    EXPECT_EQ(run(cmd), 0) << cmd;
    return read_text(out);
  }

  MinisignPublicKey key(const char* name) {
    auto parsed = parse_minisign_public_key(read_text(dir.path / (std::string(name) + ".pub")));
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
    // An empty key is returned on failure, so the test goes on and reports the EXPECT above
    // instead of stopping on a bad access.
    return parsed.ok() ? *parsed : MinisignPublicKey{};
  }

  ScratchDir dir;
  std::string package = "a release package\n";
};

std::string base64(const std::string& text) {
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes, so the
  // buffer is sized for it and then shortened by one to drop it.
  out.resize(out.size() - 1);
  return out;
}

TEST_F(MinisignTest, AcceptsBothAlgorithmsAsFileTextOrBase64) {
  for (bool legacy : {true, false}) {
    auto signature = sign("release", legacy, "timestamp:42 file:package.tar.gz");
    // Each signature must verify both as the raw .minisig text and as that whole text base64
    // encoded.
    for (const auto& form : {signature, base64(signature)}) {
      auto verified = verify_minisign(key("release"), bytes_of(package), form);
      ASSERT_TRUE(verified.ok()) << (legacy ? "legacy: " : "prehashed: ")
                                 << verified.error().message;
      EXPECT_EQ(verified->trusted_comment, "timestamp:42 file:package.tar.gz");
    }
  }
}

TEST_F(MinisignTest, RefusesTamperedOrForeignSignatures) {
  struct Case {
    const char* name;
    bool legacy;
    std::function<std::string(std::string)> tamper_signature;
    std::string data;
    const char* key;
    std::string expected;
  };
  auto same = [](std::string s) { return s; };
  auto new_comment = [](std::string s) {
    // The +1 skips the newline, so `at` is the start of the trusted comment line, which is
    // replaced up to its own newline. The global signature is left unchanged and no longer
    // matches, so the comment check must fail.
    auto at = s.find("\ntrusted comment: ") + 1;
    return s.replace(at, s.find('\n', at) - at, "trusted comment: timestamp:1 file:other.tar.gz");
  };
  const Case cases[] = {
      {"tampered package, legacy", true, same, package + "!", "release",
       "Signature verification failed"},
      {"tampered package, prehashed", false, same, package + "!", "release",
       "Signature verification failed"},
      {"tampered trusted comment", false, new_comment, package, "release",
       "Comment signature verification failed"},
      {"tampered trusted comment, legacy", true, new_comment, package, "release",
       "Comment signature verification failed"},
      {"signed with another key", false, same, package, "other", "the signature was made with key"},
      {"not a signature", false, [](std::string) { return std::string("bm90IGEgc2lnbmF0dXJl"); },
       package, "release", "the update signature is not a minisign signature"},
      {"empty", false, [](std::string) { return std::string(); }, package, "release",
       "the update signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    // Every case signs with the release key. Only the signature text, the data and the key used to
    // verify vary.
    auto signature = c.tamper_signature(sign("release", c.legacy));
    auto verified = verify_minisign(key(c.key), bytes_of(c.data), signature);
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_NE(verified.error().message.find(c.expected), std::string::npos)
        << c.name << ": " << verified.error().message;
  }
}

TEST_F(MinisignTest, ReadsTheKeyInEveryFormItIsGivenIn) {
  auto file = read_text(dir.path / "release.pub");
  // Everything after the first line: the key line without its untrusted comment.
  auto key_line = file.substr(file.find('\n') + 1);
  for (const auto& form : {file, base64(file), key_line}) {
    auto parsed = parse_minisign_public_key(form);
    ASSERT_TRUE(parsed.ok()) << form << ": " << parsed.error().message;
    EXPECT_EQ(parsed->key, key("release").key);
  }
  EXPECT_EQ(base64(file).size(), 152u);  // the size of the configured key text
  // Empty text and text that is not a key must fail to parse.
  for (const char* bad : {"", "not base64 at all!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKYWJj"}) {
    EXPECT_FALSE(parse_minisign_public_key(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace veldrane
