#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veldrane {

// Who may talk to the browser-mode server. The server listens on loopback only, but any web
// page the player visits can also reach loopback, and so can a page on a rebound DNS name;
// hence every request must carry the token, name a loopback Host and, when it comes from a
// page, come from the server's own origin.
class RequestGuard {
 public:
  RequestGuard(std::uint16_t port, std::string token);

  // 32 random bytes from the kernel, hex-encoded.
  static std::string make_token();

  struct Headers {
    std::string_view target;  // "/path?query"
    int host_count = 0;
    std::string_view host;
    int origin_count = 0;
    std::string_view origin;
    std::string_view cookie;
  };
  // Null when the request may pass; otherwise why it is refused (no secret in the text).
  std::optional<std::string> refusal(const Headers& request) const;
  // True when the token arrived in the query rather than the cookie (the page then gets the
  // cookie, so that the files it loads without the query are let in too).
  bool token_in_query(std::string_view target) const;

  std::string cookie_header() const;
  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  bool token_matches(std::string_view candidate) const;

  std::uint16_t port_;
  std::string token_;
  std::string cookie_name_;
};

// Timing does not reveal how much of `candidate` matches `secret`.
bool equal_constant_time(std::string_view secret, std::string_view candidate);

// The value of `name` in "a=1&token=x", or none.
std::optional<std::string_view> query_param(std::string_view target, std::string_view name);
// The value of cookie `name` in "a=1; b=2", or none.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name);

}  // namespace veldrane
