/*
 * Pins the exact JSON text that append_json and to_json produce for each output event kind,
 * comparing it byte for byte with literal wire strings and also parsing each one as JSON. The
 * cases fix the key order: sink, then the optional channel, then t, then the fields for that kind.
 * They also show that a default style serialises as an empty object listing only the fields that
 * are set, how control bytes and invalid UTF-8 are escaped or replaced, and that a list becomes a
 * compact array.
 */
#include "core/output_event.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

// Builds into a fresh string, so each case sees only the output of one append_json call.
std::string json_of(const OutputEvent& e) {
  std::string out;
  append_json(out, e);
  return out;
}

// Takes the event by value and returns it, so a factory result can be retargeted inline inside the
// constant case table; an empty channel leaves the key out of the wire form.
OutputEvent with_channel(OutputEvent e, Sink sink, std::optional<std::string> channel) {
  e.sink = sink;
  e.channel = std::move(channel);
  return e;
}

struct WireCase {
  const char* name;
  OutputEvent event;
  const char* wire;
};

// Each entry pairs an event with its full expected wire text; for example a foreground of 0xFF0000
// must appear as the decimal 16711680, and the unset background is left out.
const WireCase kWireCases[] = {
    {"default style is an empty object", OutputEvent::make_text("hi", {}),
     R"({"sink":"main","t":"text","text":"hi","style":{}})"},
    {"bright red", OutputEvent::make_text("x", {.fg = 0xFF0000, .bg = {}}),
     R"({"sink":"main","t":"text","text":"x","style":{"fg":16711680}})"},
    {"every style key in order",
     OutputEvent::make_text(
         "x", {.fg = 1, .bg = 0, .bold = true, .italic = true, .underline = true, .strike = true}),
     R"({"sink":"main","t":"text","text":"x","style":{"fg":1,"bg":0,"bold":true,"italic":true,"underline":true,"strike":true}})"},
    {"channel comes between sink and t",
     with_channel(OutputEvent::make_text("a", {}), Sink::Comm, "gossip"),
     R"({"sink":"comm","channel":"gossip","t":"text","text":"a","style":{}})"},
    {"comm break without channel",
     with_channel(OutputEvent::make(EventKind::Break), Sink::Comm, {}),
     R"({"sink":"comm","t":"break"})"},
    {"clear screen", OutputEvent::make(EventKind::ClearScreen),
     R"({"sink":"main","t":"clearScreen"})"},
    {"alert", OutputEvent::make(EventKind::Alert), R"({"sink":"main","t":"alert"})"},
    {"remap black", OutputEvent::make(EventKind::RemapBlack),
     R"({"sink":"main","t":"remapBlack"})"},
    {"echo", OutputEvent::make_echo("look"), R"({"sink":"main","t":"echo","text":"look"})"},
    {"notice", OutputEvent::make_notice("n"), R"({"sink":"main","t":"notice","text":"n"})"},
    {"input masked", OutputEvent::make_input_masked(true),
     R"({"sink":"main","t":"inputMasked","masked":true})"},
    {"gmcp with sorted data",
     OutputEvent::make_gmcp("Char.Vitals", nlohmann::json::parse(R"({"z":1,"a":[true,null]})")),
     R"({"sink":"main","t":"gmcp","package":"Char.Vitals","data":{"a":[true,null],"z":1}})"},
    {"gmcp null data", OutputEvent::make_gmcp("Core.Ping", nullptr),
     R"({"sink":"main","t":"gmcp","package":"Core.Ping","data":null})"},
    {"status", OutputEvent::make_status(true, false),
     R"({"sink":"main","t":"status","compressed":true,"gmcp":false})"},
    {"escapes", OutputEvent::make_echo("q\"b\\\b\f\n\r\t\x01\x7f\xc3\xa9"),
     R"({"sink":"main","t":"echo","text":"q\"b\\\b\f\n\r\t\u0001)"
     "\x7f\xc3\xa9"
     R"("})"},
    {"invalid utf-8 becomes U+FFFD", OutputEvent::make_echo("a\xff\xc3"),
     "{\"sink\":\"main\",\"t\":\"echo\",\"text\":\"a\xef\xbf\xbd\xef\xbf\xbd\"}"},
};

TEST(OutputEvent, SerialisesTheExactWireForm) {
  for (const auto& c : kWireCases) {
    EXPECT_EQ(json_of(c.event), c.wire) << c.name;
    // The escapes agree with the JSON library's reading of them.
    auto parsed = nlohmann::json::parse(json_of(c.event), nullptr, false);
    // Parsing without exceptions gives a discarded value on malformed input, so a wire string that
    // matches the literal but is not valid JSON still fails here.
    EXPECT_FALSE(parsed.is_discarded()) << c.name;
  }
}

TEST(OutputEvent, ListIsACompactArray) {
  // An empty list still gives brackets, and elements are joined by a bare comma with no
  // whitespace.
  EXPECT_EQ(to_json({}), "[]");
  EXPECT_EQ(to_json({OutputEvent::make(EventKind::Break), OutputEvent::make_echo("x")}),
            R"([{"sink":"main","t":"break"},{"sink":"main","t":"echo","text":"x"}])");
}

}  // namespace
}  // namespace veldrane
