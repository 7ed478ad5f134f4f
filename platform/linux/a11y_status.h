#pragma once

namespace veldrane {

// Asks the session's accessibility bus (org.a11y.Status) whether a screen reader or other
// assistive technology is enabled. False when there is no session bus or no accessibility bus.
// Any thread; blocks for at most about a second.
bool desktop_assistive_technology();

}  // namespace veldrane
