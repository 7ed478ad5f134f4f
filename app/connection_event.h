#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/output_event.h"

namespace veldrane {

// The messages of a connection's event channel, in their exact wire form: compact JSON, keys
// in fixed order. Every connection posts "connecting" first and "disconnected" last.
std::string connecting_message();
std::string connected_message();
// The output of one read or one command; never called with an empty list.
std::string events_message(const std::vector<OutputEvent>& events);
// A clean close (server closed, `disconnect`, window closed) has no reason and writes null.
std::string disconnected_message(const std::optional<std::string>& reason);

}  // namespace veldrane
