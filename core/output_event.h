#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_style.h"

namespace veldrane {

// Where the UI shows an event: the main output, or the chat pane for channel lines.
enum class Sink { Main, Comm };

// The `t` of an output event.
enum class EventKind {
  Text,         // text, style
  Break,        //
  ClearScreen,  //
  Alert,        //
  RemapBlack,   //
  Echo,         // text
  Notice,       // text
  InputMasked,  // masked
  Gmcp,         // package, data
  Status,       // compressed, gmcp
};

// One item of an `events` message. Only the members of its kind are meaningful; the others
// keep their defaults and are never serialised.
struct OutputEvent {
  // Small members first: the list of one read can hold many thousands of events.
  Sink sink = Sink::Main;
  EventKind kind = EventKind::Break;
  bool masked = false;      // InputMasked
  bool compressed = false;  // Status
  bool gmcp = false;        // Status
  TextStyle style;          // Text
  // Only chat lines carry a channel, and only when their channel message named one.
  std::optional<std::string> channel;
  std::string text;     // Text, Echo, Notice
  std::string package;  // Gmcp, exactly as the server wrote it
  nlohmann::json data;  // Gmcp

  static OutputEvent make_text(std::string text, TextStyle style);
  static OutputEvent make(EventKind kind);  // the kinds without members of their own
  static OutputEvent make_echo(std::string text);
  static OutputEvent make_notice(std::string text);
  static OutputEvent make_input_masked(bool masked);
  static OutputEvent make_gmcp(std::string package, nlohmann::json data);
  static OutputEvent make_status(bool compressed, bool gmcp);

  bool operator==(const OutputEvent&) const = default;
};

// The wire name of a kind ("text", "clearScreen", ...).
std::string_view event_kind_name(EventKind kind);

// Appends the event's compact JSON: sink, channel (when present), t, then the kind's own keys;
// a style lists fg, bg and the true flags only, so a default style is {}.
void append_json(std::string& out, const OutputEvent& event);
void append_json(std::string& out, const TextStyle& style);

// The events as one compact JSON array.
std::string to_json(const std::vector<OutputEvent>& events);

// Appends `text` as a JSON string literal with the standard escapes. Invalid UTF-8 is written
// as U+FFFD so the output is always valid JSON.
void append_json_string(std::string& out, std::string_view text);

}  // namespace veldrane
