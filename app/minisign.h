#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace veldrane {

// A minisign public key: the 8-byte key id that signatures name and the Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as the Base64 text of a minisign public-key file (what the build
// configuration holds), as the file's own two lines, or as its bare key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// What a verified signature vouched for.
struct MinisignVerified {
  std::string trusted_comment;
};

// Verifies `data` against a minisign signature given as the text of a .minisig file or its
// Base64 form (the way update manifests carry it). Both the legacy algorithm (Ed25519 over the
// data) and the pre-hashed one (Ed25519 over its BLAKE2b-512 hash) are accepted; as minisign
// does, the trusted comment must carry a valid global signature too, so it cannot be swapped.
Result<MinisignVerified> verify_minisign(const MinisignPublicKey& key,
                                         std::span<const std::uint8_t> data,
                                         std::string_view signature);

}  // namespace veldrane
