// Throughput of Session::receive plus serialising each read's events to JSON, the work the
// connection task does per read, on a flood of typical game output: Windows-1252 text with a
// colour change about every 20 characters, CR LF line ends and a GMCP message every 50 lines,
// fed in 64 KiB reads. Once plain and once MCCP-compressed.
//
// Also reports the heap a session keeps after the flood (glibc's in-use count, which sees the
// zlib and PCRE2 allocations too), to check the steady memory per session.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/output_event.h"
#include "core/session.h"

namespace {

using veldrane::Session;

constexpr std::size_t kStreamBytes = 10 * 1024 * 1024;
constexpr std::size_t kReadBytes = 64 * 1024;
constexpr char kIac = '\xff';

const char* const kWords[] = {
    "o",       "a",        "guarda",     "espada",    "ca\xe7" "ador", "drag\xe3o", "entra",
    "sai",     "norte",    "sul",        "leste",     "oeste",         "voc\xea",   "v\xea",
    "um",      "uma",      "taverna",    "cidade",    "floresta",      "escura",    "ataca",
    "esquiva", "golpeia",  "m\xe1gico",  "po\xe7\xe3o", "ouro",        "moedas",    "est\xe1",
    "aqui",    "ali",      "caminho",    "ponte",     "rio",           "montanha",  "n\xe9voa",
    "sangue",  "escudo",   "armadura",   "anel",      "colar",         "sa\xfa" "de", "mana",
    "fraco",   "forte",    "r\xe1pido",  "lento",     "cai",           "morre",     "foge",
};
const char* const kColours[] = {"\x1b[0m", "\x1b[1;32m", "\x1b[31m", "\x1b[1;33m",
                                "\x1b[36m", "\x1b[1;37m", "\x1b[34m", "\x1b[0;35m"};

// The negotiation a GMCP game opens with, then ~10 MB of output.
std::string make_output() {
  std::mt19937 rng(1252);
  std::string out;
  out.reserve(kStreamBytes + 4096);
  int line = 0;
  while (out.size() < kStreamBytes) {
    std::size_t since_colour = 0;
    const std::size_t width = 50 + rng() % 30;
    std::size_t len = 0;
    out += kColours[rng() % std::size(kColours)];
    while (len < width) {
      const char* word = kWords[rng() % std::size(kWords)];
      out += word;
      out += ' ';
      const std::size_t n = std::char_traits<char>::length(word) + 1;
      len += n;
      since_colour += n;
      if (since_colour >= 20) {
        out += kColours[rng() % std::size(kColours)];
        since_colour = 0;
      }
    }
    out += "\r\n";
    if (++line % 50 == 0) {
      out += kIac;
      out += "\xfa\xc9" "Char.Vitals {\"hp\":" + std::to_string(rng() % 500) +
             ",\"maxhp\":500,\"mp\":" + std::to_string(rng() % 300) +
             ",\"maxmp\":300,\"string\":\"H:" + std::to_string(rng() % 500) + "/500\"}";
      out += kIac;
      out += '\xf0';
    }
  }
  return out;
}

// The stream as an MCCP v2 server sends it: plain negotiation and marker, then one deflate
// stream flushed after every server write (about 4 KiB of output).
std::string compress(const std::string& plain) {
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  std::string out(compressBound(plain.size()) + plain.size() / 256 + 1024, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  for (std::size_t pos = 0; pos < plain.size();) {
    const std::size_t n = std::min<std::size_t>(4096, plain.size() - pos);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data() + pos));
    z.avail_in = static_cast<uInt>(n);
    deflate(&z, pos + n == plain.size() ? Z_FINISH : Z_SYNC_FLUSH);
    pos += n;
  }
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

const std::string& plain_stream() {
  static const std::string s = make_output();
  return s;
}

const std::string& compressed_stream() {
  static const std::string s = compress(plain_stream());
  return s;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// One connection's life: negotiation, then the flood in 64 KiB reads, each read's events
// serialised as the connection task posts them.
std::size_t run_connection(Session& session, bool compressed) {
  std::string json;
  std::string opening = std::string{kIac, '\xfb', '\xc9'};  // WILL GMCP
  if (compressed) opening += std::string{kIac, '\xfb', 'V'};  // WILL COMPRESS2
  (void)session.receive(bytes_of(opening));
  (void)session.take_outgoing();
  std::string_view stream = plain_stream();
  std::string marked;
  if (compressed) {
    marked = std::string{kIac, '\xfa', 'V', kIac, '\xf0'} + compressed_stream();
    stream = marked;
  }
  std::size_t events = 0;
  for (std::size_t pos = 0; pos < stream.size(); pos += kReadBytes) {
    const auto read = stream.substr(pos, kReadBytes);
    auto out = session.receive(bytes_of(read));
    events += out.size();
    json = veldrane::to_json(out);
    benchmark::DoNotOptimize(json.data());
    (void)session.take_outgoing();
  }
  return events;
}

void flood(benchmark::State& state, bool compressed) {
  plain_stream();
  if (compressed) compressed_stream();
  std::size_t events = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    Session session({});
    events = run_connection(session, compressed);
    kept = heap_in_use() - before;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain_stream().size()));
  state.counters["events_per_run"] = static_cast<double>(events);
  state.counters["session_heap_KiB"] = static_cast<double>(kept) / 1024.0;
  if (compressed) {
    state.counters["compressed_MB"] = static_cast<double>(compressed_stream().size()) / 1e6;
  }
}

void BM_ReceivePlain(benchmark::State& state) { flood(state, false); }
void BM_ReceiveMccp(benchmark::State& state) { flood(state, true); }

BENCHMARK(BM_ReceivePlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReceiveMccp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
