/*
 * Builds output events and writes them as compact JSON by hand. Each make_ factory sets only the
 * members of its kind. append_json writes the sink, the optional channel and the kind's wire name,
 * then that kind's own members. Text goes through append_json_string and styles through the style
 * writer. to_json joins a list of events into one array.
 */
#include "core/output_event.h"

#include <array>
#include <charconv>
#include <cstring>

#include "core/utf8.h"

namespace veldrane {
namespace {

using namespace std::string_view_literals;

constexpr char kHex[] = "0123456789abcdef";

// Bytes that a JSON string can carry as they are: printable ASCII other than quote and
// backslash. Everything else takes the slow path.
constexpr std::array<bool, 256> kPlain = [] {
  // Built at compile time. Only 0x20 through 0x7F are true, minus quote and backslash, so control
  // bytes and every byte from 0x80 take the slow path.
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

}  // namespace

OutputEvent OutputEvent::make_text(std::string text, TextStyle style) {
  OutputEvent e;
  e.kind = EventKind::Text;
  e.text = std::move(text);
  e.style = style;
  return e;
}

OutputEvent OutputEvent::make(EventKind kind) {
  OutputEvent e;
  e.kind = kind;
  return e;
}

OutputEvent OutputEvent::make_echo(std::string text) {
  OutputEvent e;
  e.kind = EventKind::Echo;
  e.text = std::move(text);
  return e;
}

OutputEvent OutputEvent::make_notice(std::string text) {
  OutputEvent e;
  e.kind = EventKind::Notice;
  e.text = std::move(text);
  return e;
}

OutputEvent OutputEvent::make_input_masked(bool masked) {
  OutputEvent e;
  e.kind = EventKind::InputMasked;
  e.masked = masked;
  return e;
}

OutputEvent OutputEvent::make_gmcp(std::string package, nlohmann::json data) {
  OutputEvent e;
  e.kind = EventKind::Gmcp;
  e.package = std::move(package);
  e.data = std::move(data);
  return e;
}

OutputEvent OutputEvent::make_status(bool compressed, bool gmcp) {
  OutputEvent e;
  e.kind = EventKind::Status;
  e.compressed = compressed;
  e.gmcp = gmcp;
  return e;
}

std::string_view event_kind_name(EventKind kind) {
  switch (kind) {
    case EventKind::Text:
      return "text";
    case EventKind::Break:
      return "break";
    case EventKind::ClearScreen:
      return "clearScreen";
    case EventKind::Alert:
      return "alert";
    case EventKind::RemapBlack:
      return "remapBlack";
    case EventKind::Echo:
      return "echo";
    case EventKind::Notice:
      return "notice";
    case EventKind::InputMasked:
      return "inputMasked";
    case EventKind::Gmcp:
      return "gmcp";
    case EventKind::Status:
      return "status";
  }
  // Reached only for a value outside the named enumerators.
  return "break";
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A valid multi-byte sequence is copied unchanged. A byte that starts none is replaced and
      // skipped alone, so the next byte gets its own chance to start a sequence.
      if (std::size_t n = utf8::valid_sequence_length(text.substr(i)); n > 0) {
        out.append(text.data() + i, n);
        i += n;
      } else {
        out.append("\xEF\xBF\xBD");
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, sizeof esc);
      }
    }
    ++i;
  }
  out.push_back('"');
}

void append_json(std::string& out, const TextStyle& style) {
  out.push_back('{');
  bool first = true;
  // A comma goes before every key but the first, so the object stays valid whatever members are
  // set.
  auto key = [&](std::string_view name) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(name);
    out.append("\":");
  };
  auto number = [&](std::uint32_t value) {
    // Sixteen bytes hold any uint32_t value, which has at most ten digits.
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
  };
  if (style.fg) {
    key("fg");
    number(*style.fg);
  }
  if (style.bg) {
    key("bg");
    number(*style.bg);
  }
  // Example: fg 1 with bold and strike gives {"fg":1,"bold":true,"strike":true}. False flags are
  // left out.
  for (auto [name, on] : {std::pair<std::string_view, bool>{"bold", style.bold},
                          {"italic", style.italic},
                          {"underline", style.underline},
                          {"strike", style.strike}}) {
    if (on) {
      key(name);
      out.append("true");
    }
  }
  out.push_back('}');
}

void append_json(std::string& out, const OutputEvent& event) {
  // For every kind, sink comes first, then channel when set, then t.
  out.append(event.sink == Sink::Main ? R"({"sink":"main")"sv : R"({"sink":"comm")"sv);
  if (event.channel) {
    out.append(R"(,"channel":)"sv);
    append_json_string(out, *event.channel);
  }
  out.append(R"(,"t":")"sv);
  out.append(event_kind_name(event.kind));
  out.push_back('"');
  switch (event.kind) {
    case EventKind::Text:
      out.append(R"(,"text":)"sv);
      append_json_string(out, event.text);
      out.append(R"(,"style":)"sv);
      append_json(out, event.style);
      break;
    case EventKind::Echo:
    case EventKind::Notice:
      out.append(R"(,"text":)"sv);
      append_json_string(out, event.text);
      break;
    case EventKind::InputMasked:
      out.append(event.masked ? R"(,"masked":true)"sv : R"(,"masked":false)"sv);
      break;
    case EventKind::Gmcp:
      out.append(R"(,"package":)"sv);
      append_json_string(out, event.package);
      out.append(R"(,"data":)"sv);
      // GMCP data can hold strings that are not valid UTF-8. The replace handler keeps dump from
      // throwing on them.
      out.append(event.data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      break;
    case EventKind::Status:
      out.append(event.compressed ? R"(,"compressed":true)"sv : R"(,"compressed":false)"sv);
      out.append(event.gmcp ? R"(,"gmcp":true)"sv : R"(,"gmcp":false)"sv);
      break;
    default:
      break;
  }
  out.push_back('}');
}

std::string to_json(const std::vector<OutputEvent>& events) {
  std::string out;
  // Eighty bytes per event is only a starting capacity; the string still grows as needed.
  out.reserve(events.size() * 80 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json(out, events[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace veldrane
