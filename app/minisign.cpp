/*
 * Verifies minisign signatures over update data with libsodium, and reads the public key they are
 * checked against. Both entry points prepare their input the same way: trim it, Base64-decode it
 * when it is an encoded whole file, split it into lines, then Base64-decode single lines into
 * fixed-layout byte records. The key from parse_minisign_public_key is what verify_minisign checks
 * against. The verifier checks the key id first, then the signature over the data, and only then
 * the global signature binding the trusted comment. libsodium is initialised once, at the first
 * verification.
 */
#include "app/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace veldrane {

namespace {

// Signature lines are tiny; a signature text beyond this is not a minisign signature.
constexpr size_t kMaxSignatureText = 4096;
constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space is part of the prefix, so cutting kTrusted.size() characters leaves the
// comment without its leading blank.
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init returns 0, or 1 when already initialised, and -1 on failure; the function-local
// static runs it once and caches the outcome.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strips only space, tab, CR and LF from both ends; an all-blank text becomes empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  text = trim(text);
  // Every 4 Base64 characters give at most 3 bytes, and the extra 3 cover a final partial group:
  // 56 characters get a 45-byte buffer for 42 bytes. CR and LF inside the text are skipped, and
  // with no end pointer any unparsed trailing character makes the decode fail.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// For "a\r\nb\n\n", the lines are "a", "b" and "", and the trailing blank is dropped, giving two
// lines. Blank lines between others are kept, so line counts stay exact.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

// Manifests carry the signature file Base64-encoded; a file's own text starts with its comment.
std::optional<std::string> signature_file_text(std::string_view signature) {
  signature = trim(signature);
  // A file's own text is returned as is; anything else must decode to text that also starts with
  // the untrusted comment.
  if (signature.starts_with(kUntrusted)) return std::string(signature);
  auto decoded = base64_decode(signature);
  if (!decoded) return std::nullopt;
  std::string text(decoded->begin(), decoded->end());
  if (!trim(text).starts_with(kUntrusted)) return std::nullopt;
  return text;
}

// For id bytes 01 00 00 00 00 00 00 00, the result is "0000000000000001".
std::string hex_id(const std::uint8_t* id) {
  // minisign prints key ids as a little-endian 64-bit number in upper-case hex.
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 7; i >= 0; --i) {
    out += digits[id[i] >> 4];
    out += digits[id[i] & 15];
  }
  return out;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  text = trim(text);
  std::string file_text(text);
  // A bare key line is 56 Base64 characters (42 bytes), so only longer text that does not start
  // with a comment is taken as an encoded whole file.
  if (!text.starts_with(kUntrusted) && text.size() > 60) {
    auto decoded = base64_decode(text);
    if (!decoded) return make_error("the update public key is not valid Base64");
    file_text.assign(decoded->begin(), decoded->end());
  }
  auto lines = lines_of(file_text);
  if (lines.empty()) return make_error("the update public key is empty");
  // The key is the last line, which works both for a bare key line and for a two-line file.
  auto key_line = lines.back();
  auto raw = base64_decode(key_line);
  // Layout: "Ed", an 8-byte key id, and a 32-byte Ed25519 key.
  if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return make_error("the update public key is not a minisign Ed25519 public key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<MinisignVerified> verify_minisign(const MinisignPublicKey& key,
                                         std::span<const std::uint8_t> data,
                                         std::string_view signature) {
  if (!sodium_ready()) return make_error("the signature library could not start");
  if (signature.size() > kMaxSignatureText) return make_error("the update signature is too long");
  auto text = signature_file_text(signature);
  if (!text) return make_error("the update signature is not a minisign signature");
  auto lines = lines_of(*text);
  // The four lines are: untrusted comment, signature, trusted comment, global signature.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return make_error("the update signature is not a minisign signature");

  auto sig = base64_decode(lines[1]);
  // Layout: a 2-byte algorithm tag, an 8-byte key id, and a 64-byte Ed25519 signature.
  if (!sig || sig->size() != 2 + 8 + 64)
    return make_error("the update signature is not a minisign signature");
  bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  if (!legacy && !prehashed) return make_error("unsupported signature algorithm");
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return make_error("the signature was made with key " + hex_id(sig->data() + 2) +
                      ", not with the update key " + hex_id(key.key_id.data()));
  const std::uint8_t* ed_sig = sig->data() + 10;

  bool valid;
  if (prehashed) {
    // crypto_generichash_BYTES_MAX is 64 bytes, the full BLAKE2b-512 output that pre-hashed
    // signatures cover.
    std::uint8_t hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
    valid = crypto_sign_verify_detached(ed_sig, hash, sizeof hash, key.key.data()) == 0;
  } else {
    valid = crypto_sign_verify_detached(ed_sig, data.data(), data.size(), key.key.data()) == 0;
  }
  if (!valid) return make_error("Signature verification failed");

  auto comment = lines[2].substr(kTrusted.size());
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES)
    return make_error("Comment signature verification failed");
  // The global signature covers the data signature followed by the comment bytes, so a comment
  // cannot be moved onto another signature.
  std::vector<std::uint8_t> signed_comment(ed_sig, ed_sig + 64);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return make_error("Comment signature verification failed");
  return MinisignVerified{std::string(comment)};
}

}  // namespace veldrane
