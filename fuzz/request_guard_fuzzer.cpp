// The browser mode's request checks: any header values are judged without a crash, and a
// request is only ever let in with the token, one loopback Host and no foreign Origin.

#include <cctype>
#include <string>

#include "fuzz/fuzz_input.h"
#include "shells/serve/request_guard.h"

using namespace veldrane;

namespace {

constexpr std::uint16_t kPort = 4321;
const std::string kToken = "5f3a";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two header counts, then the fields separated by line feeds: target, host, origin, cookie.
  fuzz::Reader in(data, size);
  const int host_count = in.byte() % 3;
  const int origin_count = in.byte() % 3;
  const auto rest = in.rest();
  std::string_view text = fuzz::text_of(rest.data(), rest.size());
  std::string_view fields[4];
  for (auto& field : fields) {
    const std::size_t end = text.find('\n');
    field = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }

  RequestGuard guard(kPort, kToken);
  RequestGuard::Headers request;
  request.target = fields[0];
  request.host_count = host_count;
  request.host = fields[1];
  request.origin_count = origin_count;
  request.origin = fields[2];
  request.cookie = fields[3];
  const auto refusal = guard.refusal(request);
  (void)guard.token_in_query(request.target);
  (void)query_param(request.target, "token");
  (void)cookie_value(request.cookie, "veldrane_token_4321");
  if (!refusal) {
    const bool token_given =
        query_param(request.target, "token") == std::string_view(kToken) ||
        cookie_value(request.cookie, "veldrane_token_4321") == std::string_view(kToken);
    fuzz::check(token_given, "no request passes without the token");
    fuzz::check(host_count == 1, "no request passes without exactly one Host");
    fuzz::check(origin_count <= 1, "no request passes with two Origins");
    std::string host(request.host);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fuzz::check(host == "127.0.0.1:4321" || host == "localhost:4321" || host == "[::1]:4321",
                "no request passes with a Host that is not this machine");
  } else {
    fuzz::check(refusal->find(kToken) == std::string::npos, "a refusal never shows the token");
  }
  return 0;
}
