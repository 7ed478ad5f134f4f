/*
 * Tests CommandTable dispatch and ArgReader's typed argument reads through their public results. A
 * table with one handler checks exact-name lookup, the "not found" text, and that a throwing
 * handler becomes an error prefixed with its command name. ArgReader is driven by a case table in
 * which each case builds a reader over its own arguments and compares the error text, or an empty
 * string on success. A last test checks that value_ref reads in place and that reading does not
 * consume the stored argument.
 */
#include <gtest/gtest.h>

#include "app/commands.h"

namespace veldrane {
namespace {

// Takes the Json alternative of a successful reply; every call is made after ok() has been
// checked.
Json reply_json(const Result<Reply>& r) { return std::get<Json>(r.value()); }

TEST(CommandTable, DispatchesByExactNameAndRejectsUnknownNames) {
  CommandTable table;
  table.add("echo_back", Runs::Sync, [](const Caller&, const Json& args) -> Result<Reply> {
    return Reply{args};
  });
  // The handler ignores its caller, so any Caller value serves here.
  Caller caller{"main", nullptr, nullptr};

  auto ok = table.invoke("echo_back", caller, Json{{"a", 1}, {"extra", true}});
  ASSERT_TRUE(ok.ok());
  // The extra key comes back unchanged, so the table passes arguments through without filtering
  // them.
  EXPECT_EQ(reply_json(ok), (Json{{"a", 1}, {"extra", true}}));

  // Case, a trailing space, a shorter prefix and the empty name all miss, so lookup is by exact
  // name. The message embeds the name verbatim; the empty name gives "command  not found" with two
  // spaces.
  for (auto name : {"Echo_back", "echo_back ", "echo", ""}) {
    auto r = table.invoke(name, caller, Json::object());
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error().message, "command " + std::string(name) + " not found");
  }
}

TEST(CommandTable, HandlerExceptionsBecomeErrors) {
  CommandTable table;
  table.add("boom", Runs::Sync, [](const Caller&, const Json&) -> Result<Reply> {
    throw std::runtime_error("bad");
  });
  auto r = table.invoke("boom", Caller{}, Json::object());
  ASSERT_FALSE(r.ok());
  // The exception's what() text follows the command name and ": ".
  EXPECT_EQ(r.error().message, "boom: bad");
}

TEST(ArgReader, MissingKeysAndWrongTypesNameTheCommandAndKey) {
  struct Case {
    const char* name;
    Json args;
    std::function<std::string(const ArgReader&)> read;
    std::string expected_error;  // empty: the read succeeds
  };
  // Maps success to the empty string, so a single expected_error column covers both outcomes.
  auto err = [](auto r) { return r.ok() ? std::string() : r.error().message; };
  // The port cases pin u16 rules: 0 passes, 65536 and -1 fail on value, 4000.0 passes as a whole
  // number while 4000.5 fails, and the string "4000" fails on type. Null args read as a missing
  // key, not as a wrong type.
  const Case cases[] = {
      {"missing string", Json::object(), [&](auto& a) { return err(a.string("host")); },
       "invalid args `host` for command `connect`: command connect missing required key host"},
      {"string as number", Json{{"host", 5}}, [&](auto& a) { return err(a.string("host")); },
       "invalid args `host` for command `connect`: invalid value: integer `5`, expected a string"},
      {"port too large", Json{{"port", 65536}}, [&](auto& a) { return err(a.port("port")); },
       "invalid args `port` for command `connect`: invalid value: integer `65536`, expected u16"},
      {"port negative", Json{{"port", -1}}, [&](auto& a) { return err(a.port("port")); },
       "invalid args `port` for command `connect`: invalid value: integer `-1`, expected u16"},
      {"port fractional", Json{{"port", 4000.5}}, [&](auto& a) { return err(a.port("port")); },
       "invalid args `port` for command `connect`: invalid value: floating point `4000.5`, "
       "expected u16"},
      {"port whole double", Json{{"port", 4000.0}}, [&](auto& a) { return err(a.port("port")); },
       ""},
      {"port bounds", Json{{"port", 0}}, [&](auto& a) { return err(a.port("port")); }, ""},
      {"port string", Json{{"port", "4000"}}, [&](auto& a) { return err(a.port("port")); },
       "invalid args `port` for command `connect`: invalid type: string \"4000\", expected u16"},
      {"bool as string", Json{{"enabled", "yes"}},
       [&](auto& a) { return err(a.boolean("enabled")); },
       "invalid args `enabled` for command `connect`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"nullable missing", Json::object(),
       [&](auto& a) { return err(a.nullable_string("username")); }, ""},
      {"nullable null", Json{{"username", nullptr}},
       [&](auto& a) { return err(a.nullable_string("username")); }, ""},
      {"nullable wrong", Json{{"username", false}},
       [&](auto& a) { return err(a.nullable_string("username")); },
       "invalid args `username` for command `connect`: invalid type: boolean `false`, expected a "
       "string or null"},
      {"strings with a number", Json{{"lines", {"a", 1}}},
       [&](auto& a) { return err(a.strings("lines")); },
       "invalid args `lines` for command `connect`: invalid value: integer `1`, expected a "
       "string"},
      {"args not an object", Json(nullptr), [&](auto& a) { return err(a.u32("id")); },
       "invalid args `id` for command `connect`: command connect missing required key id"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh reader over its own args, so one read cannot affect another. The
    // command name appears twice in every expected message.
    ArgReader reader("connect", c.args);
    EXPECT_EQ(c.read(reader), c.expected_error) << c.name;
  }
}

TEST(ArgReader, ReadsValues) {
  Json args{{"id", 7}, {"lines", {"n", "s"}}, {"config", {{"charset", "utf8"}}}, {"x", nullptr}};
  ArgReader reader("send_lines", args);
  EXPECT_EQ(reader.u32("id").value(), 7u);
  EXPECT_EQ(reader.strings("lines").value(), (std::vector<std::string>{"n", "s"}));
  EXPECT_EQ(reader.object("config").value()["charset"], "utf8");
  EXPECT_TRUE(reader.value("x").value().is_null());
  // A large argument is read in place, and stays there for the next reader.
  EXPECT_EQ(&reader.value_ref("config").value().get(), &args["config"]);
  // Reading the same key again after value_ref still succeeds, so an in-place read leaves the
  // argument where it was.
  EXPECT_EQ(reader.object("config").value()["charset"], "utf8");
  // A missing key yields the same error text from value_ref as from value.
  EXPECT_EQ(reader.value_ref("nope").error().message, reader.value("nope").error().message);
}

}  // namespace
}  // namespace veldrane
