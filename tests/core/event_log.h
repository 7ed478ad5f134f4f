#pragma once

// Test fixtures for the session engine: byte literals for telnet sequences and a short,
// readable log of output events.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_event.h"
#include "core/session.h"

// Telnet bytes as adjacent string literals: IAC WILL GMCP reads as it is written.
#define IAC "\xff"
#define DONT "\xfe"
#define DO "\xfd"
#define WONT "\xfc"
#define WILL "\xfb"
#define SB "\xfa"
#define SE "\xf0"
#define GA "\xf9"
#define EOR "\xef"
#define ECHO_ "\x01"
#define TTYPE "\x18"
#define MCCP2 "\x56"
#define GMCP "\xc9"

namespace veldrane::testing {

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string string_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// One event in a compact form:
//   "text"{style}   break   echo "x"   notice "x"   masked / unmasked
//   gmcp Package {data}   status c=1 g=0   clearScreen alert remapBlack
// Chat lines are prefixed with comm: or comm[channel]:.
inline std::string describe(const OutputEvent& e) {
  std::string out;
  if (e.sink == Sink::Comm) out += e.channel ? "comm[" + *e.channel + "]:" : "comm:";
  switch (e.kind) {
    case EventKind::Text:
      out += "\"" + e.text + "\"";
      append_json(out, e.style);
      break;
    case EventKind::Echo:
      out += "echo \"" + e.text + "\"";
      break;
    case EventKind::Notice:
      out += "notice \"" + e.text + "\"";
      break;
    case EventKind::InputMasked:
      out += e.masked ? "masked" : "unmasked";
      break;
    case EventKind::Gmcp:
      out += "gmcp " + e.package + " " + e.data.dump();
      break;
    case EventKind::Status:
      out += std::string("status c=") + (e.compressed ? "1" : "0") + " g=" + (e.gmcp ? "1" : "0");
      break;
    default:
      out += event_kind_name(e.kind);
  }
  return out;
}

inline std::string describe(const std::vector<OutputEvent>& events) {
  std::string out;
  for (const auto& e : events) {
    if (!out.empty()) out += " | ";
    out += describe(e);
  }
  return out;
}

// Feeds each read in turn and logs every read's events, reads separated by " || ".
inline std::string receive_all(Session& session, const std::vector<std::string>& reads) {
  std::string log;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    if (i > 0) log += " || ";
    log += describe(session.receive(bytes_of(reads[i])));
  }
  return log;
}

}  // namespace veldrane::testing
