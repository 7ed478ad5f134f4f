#include "platform/linux/secret_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace veldrane {

namespace {

const SecretSchema* world_schema() {
  // DONT_MATCH_NAME: items are found by their attributes alone, so a keyring browser or
  // `secret-tool lookup service "Veldrane Client" account <id>` sees the same items.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.veldrane.client.WorldPassword";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct PasswordFree {
  void operator()(gchar* p) const { secret_password_free(p); }  // wipes before freeing
};
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

// The service being absent or unreachable is an access problem; anything it says itself is a
// storage failure. The message never contains the password.
Error store_error(const GError* error) {
  const bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
  return make_error(std::string(unreachable ? "Couldn't access platform secure storage: "
                                            : "Platform secure storage failure: ") +
                    error->message);
}

}  // namespace

std::optional<std::string> SecretStore::read(std::string_view world_id) {
  const std::string account(world_id);
  GError* raw = nullptr;
  PasswordPtr password(secret_password_lookup_sync(world_schema(), nullptr, &raw, "service",
                                                   kCredentialService.data(), "account",
                                                   account.c_str(), nullptr));
  ErrorPtr error(raw);
  if (error || !password) return std::nullopt;
  return std::string(password.get());
}

Status SecretStore::write(std::string_view world_id, std::string_view password) {
  const std::string account(world_id);
  const std::string label = account + "." + std::string(kCredentialService);
  const std::string secret(password);
  GError* raw = nullptr;
  gboolean stored = secret_password_store_sync(
      world_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &raw,
      "service", kCredentialService.data(), "account", account.c_str(), nullptr);
  ErrorPtr error(raw);
  if (error) return store_error(error.get());
  if (!stored) return make_error("Platform secure storage failure: the password was not stored");
  return {};
}

Status SecretStore::forget(std::string_view world_id) {
  const std::string account(world_id);
  GError* raw = nullptr;
  // FALSE without an error means there was nothing to remove, which is what forgetting wants.
  secret_password_clear_sync(world_schema(), nullptr, &raw, "service", kCredentialService.data(),
                             "account", account.c_str(), nullptr);
  ErrorPtr error(raw);
  if (error) return store_error(error.get());
  return {};
}

bool SecretStore::has(std::string_view world_id) {
  return read(world_id).has_value();
}

}  // namespace veldrane
