// The command arguments: typed reads of any JSON value never throw, and a session config that
// reads written back in its JSON form reads back the same.

#include "app/commands.h"
#include "core/session_config.h"
#include "fuzz/fuzz_input.h"

using namespace veldrane;

namespace {

// Builds the JSON form used by the round-trip check, one key per config field; an absent password
// prompt is written as JSON null rather than left out.
Json json_of(const SessionConfig& c) {
  return Json{{"charset", charset_name(c.charset)},
              {"allowMccp", c.allow_mccp},
              {"allowGmcp", c.allow_gmcp},
              {"passwordPrompt", c.password_prompt ? Json(*c.password_prompt) : Json(nullptr)},
              {"localEcho", c.local_echo},
              {"commInMain", c.comm_in_main}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // With no callback and exceptions off, malformed text yields a discarded value instead of
  // throwing, so non-JSON input ends the run without a finding.
  const Json args = Json::parse(fuzz::text_of(data, size), nullptr, false);
  if (args.is_discarded()) return 0;
  ArgReader a("fuzz", args);
  // Every typed read runs on every key, present or not and of any kind, so wrong-kind and missing
  // values are exercised too.
  for (const char* key : {"id", "port", "lines", "config", "name"}) {
    (void)a.value(key);
    (void)a.string(key);
    (void)a.nullable_string(key);
    (void)a.boolean(key);
    (void)a.number(key);
    (void)a.u32(key);
    (void)a.port(key);
    (void)a.strings(key);
    (void)a.object(key);
    (void)a.integer(key, -5, 5, "small");
  }
  // Reads the whole input, then its "config" member if the input is an object holding one,
  // otherwise the whole input a second time.
  for (const Json* value :
       {&args, args.is_object() && args.contains("config") ? &args["config"] : &args}) {
    auto config = parse_session_config(*value);
    if (!config) continue;
    auto again = parse_session_config(json_of(*config));
    fuzz::check(again.ok() && *again == *config, "a config reads back from its JSON form");
  }
  return 0;
}
