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
  // An argument taken as text stays text only in the form the library writes; the message
  // reads the same otherwise.
  CommandTable table;
  table.add(
      "save_map", Runs::Sync, [](const Caller&, const Json&) { return Result<Reply>(Reply{}); },
      "map");
  auto with_text = parse_page_text(text, &table);
  fuzz::check(with_text.ok() == message.ok(),
              "keeping an argument as text reads the same messages");
  if (with_text.ok() && with_text->args.is_object() && with_text->args.contains("map") &&
      with_text->args["map"].is_binary()) {
    const auto& bytes = with_text->args["map"].get_binary();
    fuzz::check(message->args["map"].dump() == std::string(bytes.begin(), bytes.end()),
                "an argument kept as text is the library's form of its value");
  }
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
