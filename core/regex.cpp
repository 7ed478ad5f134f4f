// Wraps PCRE2 for 8-bit UTF-8 patterns; the define before the include selects that width. compile
// builds the code once and holds it in a shared_ptr, so copies of a Regex share it and the last
// copy frees it. Each search makes its own match data and uses one process-wide match context that
// bounds the work.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.h"

#include <pcre2.h>

namespace veldrane {
namespace {

// Bounds on one match, so a pathological user pattern cannot hang the connection.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

struct MatchContext {
  // The context is created with its limits once, on the first call to match_context, and every
  // search uses it.
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  MatchContext() {
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
  }
  ~MatchContext() { pcre2_match_context_free(context); }
};

const MatchContext& match_context() {
  static const MatchContext instance;
  return instance;
}

}  // namespace

struct Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

Regex::Regex(std::shared_ptr<const Code> code, std::string pattern)
    : code_(std::move(code)), pattern_(std::move(pattern)) {}

std::optional<Regex> Regex::compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto code = std::make_shared<Code>();
  code->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (!code->code) return std::nullopt;
  // JIT is an optimisation only; the interpreter serves when it is unavailable.
  pcre2_jit_compile(code->code, PCRE2_JIT_COMPLETE);
  return Regex(std::move(code), std::string(pattern));
}

bool Regex::search(std::string_view text) const {
  if (text.size() > kMaxRegexSubjectBytes) return false;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (!data) return false;
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                             0, data, match_context().context);
  pcre2_match_data_free(data);
  // Every negative code counts as no match, including the errors for hitting the match or depth
  // limit.
  return rc >= 0;
}

}  // namespace veldrane
