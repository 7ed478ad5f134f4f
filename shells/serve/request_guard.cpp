/*
 * Decides whether one browser-server request may pass, and makes the secret it checks against.
 * RequestGuard::refusal runs three checks in order and reports the first that fails: the Host must
 * be a loopback name with this server's port, any Origin must be this server's own origin, and a
 * token must match, taken from the query or else from the per-port cookie. The free helpers return
 * views into the caller's text without decoding, so the Headers strings must outlive the call.
 * make_token is called once before the guard is built, and cookie_header lets the page keep the
 * token for later requests.
 */
#include "shells/serve/request_guard.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace veldrane {

namespace {

// Only the bytes A to Z are folded. Every other byte, including non-ASCII, is compared exactly as
// sent.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Strips only spaces and tabs. It is used on cookie pairs, which arrive as "a=1; b=2" with a space
// after each semicolon.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool equal_constant_time(std::string_view secret, std::string_view candidate) {
  // The token's length is no secret (it is fixed); its content is.
  if (secret.size() != candidate.size()) return false;
  // The OR gathers differing bits from every byte rather than stopping at the first mismatch.
  // volatile keeps that accumulation from being turned into an early exit. Example: "ab" against
  // "ac" gives diff = 'b' ^ 'c' = 1, so false.
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < secret.size(); ++i) {
    diff = diff | static_cast<unsigned char>(secret[i] ^ candidate[i]);
  }
  return diff == 0;
}

// Values are returned raw, without percent-decoding, and the first pair with the name wins. A pair
// without '=' is skipped. Example: "/?a=1&token=x&token=y" with "token" gives "x".
std::optional<std::string_view> query_param(std::string_view target, std::string_view name) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    if (amp == std::string_view::npos) break;
    // A trailing "&" leaves the query empty, which ends the loop.
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto semi = header.find(';');
    std::string_view pair = trim(header.substr(0, semi));
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

RequestGuard::RequestGuard(std::uint16_t port, std::string token)
    : port_(port),
      token_(std::move(token)),
      // Cookies ignore ports: two servers on one machine need different cookie names.
      cookie_name_("veldrane_token_" + std::to_string(port)) {}

// getrandom may fill fewer bytes than asked or be interrupted, so the loop keeps asking until all
// 32 are filled. Any other failure throws; main reports it and exits with 1.
std::string RequestGuard::make_token() {
  std::array<unsigned char, 32> raw{};
  size_t filled = 0;
  while (filled < raw.size()) {
    ssize_t n = getrandom(raw.data() + filled, raw.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes for the access token");
    }
    filled += static_cast<size_t>(n);
  }
  // Each byte becomes two lowercase hex digits, high nibble first, so the token is always 64
  // characters. Example: 0x3f becomes "3f".
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : raw) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool RequestGuard::token_matches(std::string_view candidate) const {
  return equal_constant_time(token_, candidate);
}

bool RequestGuard::token_in_query(std::string_view target) const {
  auto t = query_param(target, "token");
  return t && token_matches(*t);
}

std::optional<std::string> RequestGuard::refusal(const Headers& r) const {
  const std::string port = std::to_string(port_);
  const std::string host = lower_ascii(r.host);
  if (r.host_count != 1 ||
      (host != "127.0.0.1:" + port && host != "localhost:" + port && host != "[::1]:" + port)) {
    return "the Host must be this machine's loopback address with the server's port";
  }
  // Pages send Origin on WebSocket handshakes and cross-site requests; only pages served by
  // this server may talk to it. Tools that send no Origin still need the token.
  if (r.origin_count > 1 || (r.origin_count == 1 && lower_ascii(r.origin) != "http://" + host)) {
    return "requests from other sites are refused";
  }
  auto from_query = query_param(r.target, "token");
  auto from_cookie = cookie_value(r.cookie, cookie_name_);
  // When the query carries a token, the cookie is not consulted. A wrong query token with a valid
  // cookie is therefore refused, and an empty "token=" never matches because its length differs.
  bool ok = (from_query && token_matches(*from_query)) ||
            (!from_query && from_cookie && token_matches(*from_cookie));
  if (!ok) return "a valid access token is required; use the address the server printed";
  return std::nullopt;
}

std::string RequestGuard::cookie_header() const {
  // HttpOnly hides the token from page scripts. SameSite=Strict withholds it on cross-site
  // requests, and Path=/ sends it for every file the page loads.
  return cookie_name_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace veldrane
