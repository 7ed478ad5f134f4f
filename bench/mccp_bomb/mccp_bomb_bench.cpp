// Decompression bombs through Session::receive, sent as one MCCP stream in 64 KiB reads, each
// batch serialised to JSON as the connection task does: 1 GiB of zeros (about 1 MiB
// compressed; the zeros make no text), and 256 MiB of one repeated text line, which makes a
// batch of events for every 64 KiB inflated. Reports the time a bomb costs and the process's
// peak memory, which must stay near one inflated piece rather than grow with the bomb.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/inflater.h"
#include "core/output_event.h"
#include "core/session.h"

namespace {

using veldrane::OutputEvent;
using veldrane::Session;

struct Bomb {
  std::size_t bytes;
  std::string pattern;  // repeated to fill the bomb
};
const Bomb kBombs[] = {
    {std::size_t(1) << 30, std::string(1 << 20, '\0')},
    {std::size_t(256) << 20, std::string(78, '=') + "\r\n"},
};
constexpr std::size_t kReadBytes = 64 * 1024;

// The compressed stream, made piece by piece so the zeros never exist whole.
std::string make_bomb(const Bomb& bomb) {
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  std::string chunk;
  while (chunk.size() < (1 << 20)) chunk += bomb.pattern;
  chunk.resize((1 << 20) / bomb.pattern.size() * bomb.pattern.size());
  std::string out;
  unsigned char buffer[1 << 16];
  for (std::size_t fed = 0; fed < bomb.bytes; fed += chunk.size()) {
    z.next_in = reinterpret_cast<unsigned char*>(chunk.data());
    z.avail_in = static_cast<uInt>(chunk.size());
    const int flush = fed + chunk.size() >= bomb.bytes ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_MccpBomb(benchmark::State& state) {
  const std::string marker = "\xff\xfa\x56\xff\xf0";
  const Bomb& bomb = kBombs[state.range(0)];
  const std::string stream = marker + make_bomb(bomb) + "after\r\n";
  const double rss_before = peak_rss_mib();
  std::size_t batches = 0, json_bytes = 0;
  for (auto _ : state) {
    Session session({});
    (void)session.receive({reinterpret_cast<const std::uint8_t*>("\xff\xfb\x56"), 3});
    for (std::size_t pos = 0; pos < stream.size(); pos += kReadBytes) {
      const std::size_t n = std::min(kReadBytes, stream.size() - pos);
      session.receive({reinterpret_cast<const std::uint8_t*>(stream.data() + pos), n},
                      [&](std::vector<OutputEvent>&& batch) {
                        ++batches;
                        json_bytes += veldrane::to_json(batch).size();
                      });
    }
  }
  state.counters["compressed_KiB"] = stream.size() / 1024.0;
  state.counters["inflated_MiB"] = bomb.bytes / 1048576.0;
  state.counters["batches"] = static_cast<double>(batches) / state.iterations();
  state.counters["json_MiB"] = json_bytes / 1048576.0 / state.iterations();
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  state.counters["peak_rss_growth_MiB"] = peak_rss_mib() - rss_before;
}
BENCHMARK(BM_MccpBomb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
