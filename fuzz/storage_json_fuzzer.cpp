// Loading the stored files: any bytes load as a value or fail with a message, never a crash;
// a loaded value saved in either of the written forms loads back equal.

#include "app/json_file.h"
#include "app/json_reader.h"
#include "fuzz/fuzz_input.h"

using namespace veldrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  // The quick reader gives exactly the library's value, or leaves the text to it.
  if (auto quick = read_plain_json(text)) {
    Json library = Json::parse(text.begin(), text.end(), nullptr, false);
    fuzz::check(!library.is_discarded(), "the quick reader reads only JSON");
    fuzz::check(quick->dump() == library.dump(), "the quick reader reads what the library reads");
  }
  fuzz::check(read_plain_json(text).has_value() == is_plain_json(text),
              "checking a text agrees with reading it");
  if (is_written_json(text)) {
    fuzz::check(Json::parse(text).dump() == text, "a text in the written form is the library's");
  }
  auto loaded = parse_json_text(text);
  if (!loaded) {
    fuzz::check(!loaded.error().message.empty(), "a failed load says why");
    return 0;
  }
  for (const std::string& written : {to_pretty_json(*loaded), to_compact_json(*loaded)}) {
    auto again = parse_json_text(written);
    fuzz::check(again.ok(), "a saved file loads");
    // Invalid UTF-8 in strings is replaced when written, so only valid text compares equal.
    if (written.find("\xef\xbf\xbd") == std::string::npos) {
      fuzz::check(*again == *loaded, "a saved value loads back equal");
    }
  }
  return 0;
}
