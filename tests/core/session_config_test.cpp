/*
 * Checks parse_session_config, which turns a JSON value into a SessionConfig inside a result.
 * Missing keys take the defaults and unknown keys are ignored. A null password prompt turns
 * detection off. A wrong type, a non-object or an unknown charset name fails with a message naming
 * the key or the accepted values.
 */
#include "core/session_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace veldrane {
namespace {

using Json = nlohmann::json;

TEST(SessionConfig, EmptyObjectGivesTheDefaults) {
  auto config = parse_session_config(Json::object());
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->charset, Charset::Cp1252);
  EXPECT_TRUE(config->allow_mccp);
  EXPECT_TRUE(config->allow_gmcp);
  EXPECT_EQ(config->password_prompt, std::string(kDefaultPasswordPrompt));
  EXPECT_TRUE(config->local_echo);
  EXPECT_TRUE(config->comm_in_main);
  // Comparing with a default-constructed SessionConfig ties the parser's defaults to the struct's
  // own, so changing one without the other fails here.
  EXPECT_EQ(*config, SessionConfig{});
}

TEST(SessionConfig, ReadsEveryKeyAndIgnoresUnknownOnes) {
  auto config = parse_session_config(Json::parse(R"({"charset":"auto","allowMccp":false,
      "allowGmcp":false,"passwordPrompt":"x:$","localEcho":false,"commInMain":false,
      "extra":[1,2]})"));
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->charset, Charset::Auto);
  EXPECT_FALSE(config->allow_mccp);
  EXPECT_FALSE(config->allow_gmcp);
  EXPECT_EQ(config->password_prompt, "x:$");
  EXPECT_FALSE(config->local_echo);
  EXPECT_FALSE(config->comm_in_main);
}

TEST(SessionConfig, NullPasswordPromptTurnsDetectionOff) {
  auto config = parse_session_config(Json::parse(R"({"passwordPrompt":null,"charset":"utf8"})"));
  ASSERT_TRUE(config.ok());
  EXPECT_FALSE(config->password_prompt.has_value());
  EXPECT_EQ(config->charset, Charset::Utf8);
}

struct BadCase {
  const char* json;
  const char* message;
};

// Messages are matched exactly; charset names are case-sensitive, so "UTF8" is rejected just as
// "latin1" is.
const BadCase kBadCases[] = {
    {R"({"charset":"latin1"})",
     "unknown variant `latin1`, expected one of `cp1252`, `utf8`, `auto`"},
    {R"({"charset":"UTF8"})", "unknown variant `UTF8`, expected one of `cp1252`, `utf8`, `auto`"},
    {R"({"charset":3})", "invalid value: integer `3`, expected a string for key `charset`"},
    {R"({"allowMccp":"yes"})",
     "invalid type: string \"yes\", expected a boolean for key `allowMccp`"},
    {R"({"localEcho":null})", "invalid type: null, expected a boolean for key `localEcho`"},
    {R"({"passwordPrompt":false})",
     "invalid type: boolean `false`, expected a string or null for key `passwordPrompt`"},
    {R"([1])", "invalid type: sequence, expected struct SessionConfig"},
};

TEST(SessionConfig, RejectsBadValuesWithAReason) {
  for (const auto& c : kBadCases) {
    auto config = parse_session_config(Json::parse(c.json));
    // ASSERT rather than EXPECT, because the next line reads error() from the result.
    ASSERT_FALSE(config.ok()) << c.json;
    EXPECT_EQ(config.error().message, c.message) << c.json;
  }
}

}  // namespace
}  // namespace veldrane
