#pragma once

#include <optional>
#include <string>

namespace veldrane {

// What automatic login sends: the world's user name and its saved password. The command layer
// builds them only when the caller gave a non-empty user name; the password is absent when
// none is stored.
struct LoginCredentials {
  std::optional<std::string> username;
  std::optional<std::string> password;

  bool operator==(const LoginCredentials&) const = default;
};

}  // namespace veldrane
