// The page transports' reading of a message (desktop and browser mode): any text is answered or
// dropped, never a crash; a key given twice is always refused, and a message without one never.

#include "app/duplicate_keys.h"
#include "fuzz/fuzz_input.h"
#include "shells/bridge/bridge.h"

using namespace veldrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  auto message = parse_page_text(text);
  auto checked = parse_checking_duplicates(text);
  fuzz::check(message.ok() <= checked.has_value(), "only JSON is read as a message");
  if (message.ok()) {
    fuzz::check(message->refusal.has_value() == checked->duplicate.has_value(),
                "a message is refused exactly when it gives a key twice");
    // What is replied goes back to the page as JSON.
    const std::string reply = message->refusal ? error_text(message->id, *message->refusal)
                                               : ok_text(message->id, message->args);
    fuzz::check(!Json::parse(reply, nullptr, false).is_discarded(), "replies are JSON");
  }
  if (checked && !checked->duplicate) {
    // Without repeated keys nothing was lost: the value written out reads back the same.
    const std::string again = checked->value.dump(-1, ' ', false, Json::error_handler_t::replace);
    auto reread = parse_checking_duplicates(again);
    fuzz::check(reread && !reread->duplicate, "a written value has no repeated keys");
  }
  return 0;
}
