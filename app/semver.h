#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// A semantic version: major.minor.patch, an optional pre-release ("-rc.1") and build part
// ("+abc"). The build part is kept only for display; it never takes part in ordering.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::string build;
};

// Null for anything that is not a semantic version (leading zeros, empty identifiers, a
// leading "v" and missing parts are all refused, so a typo never reads as "0").
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive, by semantic-version precedence: a pre-release orders before its
// release, numeric identifiers compare as numbers and before alphanumeric ones.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace veldrane
