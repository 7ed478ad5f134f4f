#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/output_event.h"

namespace veldrane {

// The compact binary form in which a page receives a connection's output events. The JSON wire
// form of an "events" message is about six times the game text it carries (keys and a style
// object around every run of ~20 characters); this form is the text's own UTF-8 bytes plus a
// few bytes per run, so a page can take in a flood at the speed of its transport.
//
// A run of records, read in order (all integers little-endian, lengths LEB128 varints):
//   0x01 style   slot (u8), flags (u8), fg (u24, when flag 1), bg (u24, when flag 2)
//                flags: 1 fg, 2 bg, 4 bold, 8 italic, 16 underline, 32 strike
//   0x05 block   length, UTF-8 bytes: the text of the text records that follow, up to the
//                next block
//   0x02 text    slot (u8), length in UTF-16 code units: a "text" event of the main sink, its
//                text the next that many code units of the current block, in the style last
//                defined for that slot
//   0x03 break   a "break" event of the main sink
//   0x04 event   length, the event's JSON text exactly as in the "events" message: every other
//                event (chat lines, gmcp, status, notices, a run that is not well-formed UTF-8)
// A style slot is defined before the first text that uses it; each call of
// `append_event_records` writes its own block and defines its own slots, so the records of
// several calls may simply be concatenated.
enum class EventRecord : std::uint8_t { Style = 1, Text = 2, Break = 3, Event = 4, TextBlock = 5 };

// Appends the records of one "events" message (or of a stretch of one).
void append_event_records(std::string& out, std::span<const OutputEvent> events);

// Bridge batches carry several of these records runs and whole JSON messages; see
// docs/bridge-protocol.md. A segment is kind (u8), channel (u32), length (u32), payload.
enum class SegmentKind : std::uint8_t { Message = 0, Events = 1 };
inline constexpr std::size_t kSegmentHeaderBytes = 9;
void append_segment_header(std::string& out, SegmentKind kind, std::uint32_t channel,
                           std::uint32_t length);

}  // namespace veldrane
