#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veldrane {

// Text longer than this is not searched: the regular expressions here look at one output line
// (itself bounded) or one name, and a user's pattern must not turn a flood into a stall.
inline constexpr std::size_t kMaxRegexSubjectBytes = 64 * 1024;

// A compiled PCRE2 pattern (Perl-like syntax with inline flags such as (?i)), matched against
// UTF-8 text with Unicode classes. Backtracking is bounded: a match that exceeds the engine's
// limits counts as no match.
class Regex {
 public:
  // None when the pattern does not compile.
  static std::optional<Regex> compile(std::string_view pattern);

  // Whether the pattern matches anywhere in `text`.
  bool search(std::string_view text) const;

  const std::string& pattern() const { return pattern_; }

 private:
  struct Code;
  Regex(std::shared_ptr<const Code> code, std::string pattern);

  std::shared_ptr<const Code> code_;
  std::string pattern_;
};

}  // namespace veldrane
