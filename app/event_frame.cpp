#include "app/event_frame.h"

#include <array>
#include <optional>
#include <string_view>

#include "core/utf8.h"

namespace veldrane {

namespace {

// A style table of one call: runs of a flood use a handful of styles, so a linear search over
// the slots in use beats hashing.
class StyleSlots {
 public:
  // The slot of `style`; writes its definition first when it has none yet.
  std::uint8_t slot_for(std::string& out, const TextStyle& style) {
    for (std::size_t i = 0; i < used_; ++i) {
      if (slots_[i] == style) return static_cast<std::uint8_t>(i);
    }
    // A full table starts over: slots are redefined as they are reused.
    if (used_ == slots_.size()) used_ = 0;
    const auto slot = static_cast<std::uint8_t>(used_);
    slots_[used_++] = style;
    std::uint8_t flags = 0;
    if (style.fg) flags |= 1;
    if (style.bg) flags |= 2;
    if (style.bold) flags |= 4;
    if (style.italic) flags |= 8;
    if (style.underline) flags |= 16;
    if (style.strike) flags |= 32;
    out.push_back(static_cast<char>(EventRecord::Style));
    out.push_back(static_cast<char>(slot));
    out.push_back(static_cast<char>(flags));
    if (style.fg) append_u24(out, *style.fg);
    if (style.bg) append_u24(out, *style.bg);
    return slot;
  }

 private:
  static void append_u24(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
    out.push_back(static_cast<char>((v >> 16) & 0xff));
  }

  std::array<TextStyle, 255> slots_{};
  std::size_t used_ = 0;
};

void append_varint(std::string& out, std::size_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

void append_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The number of UTF-16 code units of `text`, or nothing when it is not well-formed UTF-8. The
// page cuts its runs out of the decoded text block by these counts, so a run the page's decoder
// would repair (and so lengthen or shorten) must not go into the block.
std::optional<std::size_t> utf16_units(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      ++units;
      continue;
    }
    const std::size_t len = utf8::valid_sequence_length(text.substr(i));
    if (len == 0) return std::nullopt;
    i += len;
    units += len == 4 ? 2 : 1;
  }
  return units;
}

}  // namespace

void append_event_records(std::string& out, std::span<const OutputEvent> events) {
  StyleSlots styles;
  std::string json;
  // The texts of the runs go together into one block ahead of the records, so the page decodes
  // one string per call instead of one per run of ~20 characters.
  std::string records;
  std::string block;
  records.reserve(events.size() * 4 + 16);
  for (const auto& event : events) {
    const bool plain_main = event.sink == Sink::Main && !event.channel;
    const std::optional<std::size_t> units =
        plain_main && event.kind == EventKind::Text ? utf16_units(event.text) : std::nullopt;
    if (units) {
      const std::uint8_t slot = styles.slot_for(records, event.style);
      records.push_back(static_cast<char>(EventRecord::Text));
      records.push_back(static_cast<char>(slot));
      append_varint(records, *units);
      block.append(event.text);
    } else if (plain_main && event.kind == EventKind::Break) {
      records.push_back(static_cast<char>(EventRecord::Break));
    } else {
      json.clear();
      append_json(json, event);
      records.push_back(static_cast<char>(EventRecord::Event));
      append_varint(records, json.size());
      records.append(json);
    }
  }
  if (!block.empty()) {
    out.push_back(static_cast<char>(EventRecord::TextBlock));
    append_varint(out, block.size());
    out.append(block);
  }
  out.append(records);
}

void append_segment_header(std::string& out, SegmentKind kind, std::uint32_t channel,
                           std::uint32_t length) {
  out.push_back(static_cast<char>(kind));
  append_u32(out, channel);
  append_u32(out, length);
}

}  // namespace veldrane
