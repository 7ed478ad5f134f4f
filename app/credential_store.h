#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace veldrane {

// Saved world passwords, one per world id. Implementations never log or echo a password.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Absent when none is stored or the store cannot be read.
  virtual std::optional<std::string> read(std::string_view world_id) = 0;
  virtual Status write(std::string_view world_id, std::string_view password) = 0;
  // Forgetting a password that was never stored succeeds.
  virtual Status forget(std::string_view world_id) = 0;
  virtual bool has(std::string_view world_id) = 0;
};

// A store that holds nothing: every world reads as having no password.
class EmptyCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> read(std::string_view) override { return std::nullopt; }
  Status write(std::string_view, std::string_view) override {
    return make_error("no credential store is available");
  }
  Status forget(std::string_view) override { return {}; }
  bool has(std::string_view) override { return false; }
};

}  // namespace veldrane
