#include "core/session.h"

namespace veldrane {

struct Session::State {
  SessionConfig config;
  std::optional<LoginCredentials> credentials;
  std::string current_line;
  bool masked = false;
  std::vector<std::uint8_t> outgoing;
};

Session::Session(SessionConfig config, std::optional<LoginCredentials> credentials)
    : state_(std::make_unique<State>()) {
  state_->config = std::move(config);
  state_->credentials = std::move(credentials);
}
Session::~Session() = default;
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;

void Session::set_credentials(LoginCredentials credentials) {
  state_->credentials = std::move(credentials);
}
std::vector<OutputEvent> Session::receive(std::span<const std::uint8_t>) {
  return {};
}
std::vector<OutputEvent> Session::send_line(std::string_view) {
  return {};
}
std::vector<OutputEvent> Session::set_comm_in_main(bool) {
  return {};
}
std::vector<OutputEvent> Session::set_allow_gmcp(bool) {
  return {};
}
std::vector<OutputEvent> Session::reconfigure(SessionConfig, std::optional<LoginCredentials>) {
  return {};
}
std::vector<std::uint8_t> Session::take_outgoing() {
  return std::exchange(state_->outgoing, {});
}
const std::string& Session::current_line() const {
  return state_->current_line;
}
bool Session::masked() const {
  return state_->masked;
}

}  // namespace veldrane
