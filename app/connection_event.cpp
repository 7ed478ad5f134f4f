#include "app/connection_event.h"

namespace veldrane {

std::string connecting_message() {
  return R"({"kind":"connecting"})";
}

std::string connected_message() {
  return R"({"kind":"connected"})";
}

std::string events_message(const std::vector<OutputEvent>& events) {
  std::string out;
  // A styled run costs about 60 bytes of keys around its text; reserving avoids most regrowth.
  out.reserve(32 + events.size() * 80);
  out += R"({"kind":"events","events":[)";
  bool first = true;
  for (const auto& event : events) {
    if (!first) out += ',';
    first = false;
    append_json(out, event);
  }
  out += "]}";
  return out;
}

std::string disconnected_message(const std::optional<std::string>& reason) {
  std::string out = R"({"kind":"disconnected","reason":)";
  if (reason) {
    append_json_string(out, *reason);
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

}  // namespace veldrane
