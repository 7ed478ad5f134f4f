// The probe's reading of its input lines: every line that is not blank gets exactly one reply
// line, a JSON object with the request's id and either "ok" or "err".

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "shells/probe/probe_transport.h"

using namespace veldrane;

namespace {

const CommandTable& table() {
  static const CommandTable* t = [] {
    auto* table = new CommandTable;
    // Reads every kind of argument, the way real commands do.
    table->add("read_args", Runs::Sync, [](const Caller&, const Json& args) -> Result<Reply> {
      ArgReader a("read_args", args);
      VELDRANE_TRY(id, a.u32("id"));
      VELDRANE_TRY(name, a.nullable_string("name"));
      VELDRANE_TRY(lines, a.strings("lines"));
      return Reply{Json{{"id", id}, {"lines", lines.size()}, {"named", name.has_value()}}};
    });
    return table;
  }();
  return *t;
}

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(fuzz::text_of(data, size));
  // One input line: the probe reads its input split at line ends.
  if (line.find('\n') != std::string::npos) line.resize(line.find('\n'));
  char* out = nullptr;
  std::size_t out_size = 0;
  std::FILE* sink = open_memstream(&out, &out_size);
  {
    ProbeTransport probe(table(), sink);
    probe.handle_line(line);
  }
  std::fclose(sink);
  const std::string written(out, out_size);
  std::free(out);
  if (blank(line)) {
    fuzz::check(written.empty(), "blank lines are not answered");
    return 0;
  }
  fuzz::check(
      !written.empty() && written.back() == '\n' && written.find('\n') == written.size() - 1,
      "one reply line per request line");
  const Json reply = Json::parse(written, nullptr, false);
  fuzz::check(
      reply.is_object() && reply.contains("id") && (reply.contains("ok") != reply.contains("err")),
      "a reply is {id, ok} or {id, err}");
  return 0;
}
