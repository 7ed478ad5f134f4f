/*
 * Exercises the world-password commands through a command table wired to a SecretStore. It checks
 * that set_world_password stores and overwrites a password, and forgets it when given an empty
 * string or null. It checks that has_world_password reports presence for each world id, and that
 * bad arguments or an unusable store give error messages.
 */
#include <gtest/gtest.h>

#include "app/command_surface.h"
#include "platform/linux/secret_store.h"

namespace veldrane {
namespace {

// The command table over a real Secret Service, as the shells install it.
class Credentials {
 public:
  // The store is linked into services_ before install_commands, which receives those services.
  Credentials() {
    services_.credentials = &store_;
    install_commands(table_, services_);
  }
  Result<Reply> set(const std::string& world, const Json& password) {
    return table_.invoke("set_world_password", Caller{"main", nullptr, nullptr},
                         {{"worldId", world}, {"password", password}});
  }
  // Any failed command counts as no password, so this is false both for a missing item and for a
  // failed lookup.
  bool has(const std::string& world) {
    auto r =
        table_.invoke("has_world_password", Caller{"main", nullptr, nullptr}, {{"worldId", world}});
    return r.ok() && std::get<Json>(r.value()) == Json(true);
  }
  // Public so tests can read the store directly and compare it with what the commands report.
  SecretStore store_;

 private:
  AppServices services_;
  CommandTable table_;
};

TEST(SecretService, SetOverwriteAndForget) {
  Credentials c;
  struct Step {
    const char* name;
    Json password;
    std::optional<std::string> stored;  // what the connection commands then read
  };
  // The steps run in order on one world, each starting from the state the previous one left;
  // "forget again" checks that forgetting twice still succeeds.
  const Step steps[] = {
      {"set", "hunter2", "hunter2"},
      {"overwrite", "correct horse", "correct horse"},
      {"forget with empty", "", std::nullopt},
      {"forget again", "", std::nullopt},
      {"set again", "x", "x"},
      {"forget with null", nullptr, std::nullopt},
      {"non-BMP and accents", "p\xC3\xA1ss \xF0\x9F\x94\x91\xF0\x9D\x84\x9E",
       "p\xC3\xA1ss \xF0\x9F\x94\x91\xF0\x9D\x84\x9E"},
  };
  for (const auto& step : steps) {
    auto r = c.set("world-a", step.password);
    ASSERT_TRUE(r.ok()) << step.name << ": " << r.error().message;
    // A successful set replies with JSON null.
    EXPECT_EQ(std::get<Json>(r.value()), Json(nullptr)) << step.name;
    EXPECT_EQ(c.store_.read("world-a"), step.stored) << step.name;
    EXPECT_EQ(c.has("world-a"), step.stored.has_value()) << step.name;
  }
}

TEST(SecretService, ForgettingAPasswordNeverStoredSucceeds) {
  Credentials c;
  EXPECT_TRUE(c.set("never-stored", nullptr).ok());
  EXPECT_TRUE(c.set("never-stored", "").ok());
  EXPECT_FALSE(c.has("never-stored"));
}

// Two worlds pointing at the same host with the same user name still keep their own password:
// items are keyed by world id only.
TEST(SecretService, WorldsWithTheSameHostHaveSeparatePasswords) {
  Credentials c;
  ASSERT_TRUE(c.set("veldrane-1", "first").ok());
  ASSERT_TRUE(c.set("veldrane-2", "second").ok());
  EXPECT_EQ(c.store_.read("veldrane-1"), "first");
  EXPECT_EQ(c.store_.read("veldrane-2"), "second");
  ASSERT_TRUE(c.set("veldrane-1", nullptr).ok());
  EXPECT_FALSE(c.has("veldrane-1"));
  EXPECT_EQ(c.store_.read("veldrane-2"), "second");
}

TEST(SecretService, ArgumentErrorsNameTheKey) {
  Credentials c;
  auto r = c.set("w", 5);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message,
            "invalid args `password` for command `set_world_password`: invalid value: integer "
            "`5`, expected a string or null");
}

// A write through the store must fail with a fixed message prefix, and the message must not
// contain the password.
TEST(UnavailableStore, ReadsAsNoPasswordAndWritesFailWithTheReason) {
  Credentials c;
  EXPECT_FALSE(c.has("w"));
  EXPECT_EQ(c.store_.read("w"), std::nullopt);
  auto r = c.set("w", "secret");
  ASSERT_FALSE(r.ok());
  // rfind starting at position 0 only tests whether the message begins with the prefix.
  EXPECT_EQ(r.error().message.rfind("Couldn't access platform secure storage: ", 0), 0u)
      << r.error().message;
  EXPECT_EQ(r.error().message.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace veldrane
