#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/credential_store.h"

namespace veldrane {

// World passwords in the freedesktop Secret Service (GNOME Keyring, KWallet) through
// libsecret: one item per world with the attributes service = "Veldrane Client" and
// account = the world id, labelled "<world id>.Veldrane Client". Calls block until the
// service answers; a service that is missing or locked reads as "no password".
class SecretStore final : public CredentialStore {
 public:
  std::optional<std::string> read(std::string_view world_id) override;
  Status write(std::string_view world_id, std::string_view password) override;
  Status forget(std::string_view world_id) override;
  bool has(std::string_view world_id) override;
};

inline constexpr std::string_view kCredentialService = "Veldrane Client";

}  // namespace veldrane
