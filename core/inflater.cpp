/*
 * Decompresses a zlib stream in bounded pieces. Stream owns the z_stream and ends it on
 * destruction. If initialisation fails, ready stays false and every inflate call reports Error.
 * inflate repeats sync-flushed steps into out. It returns once the input is used up, the stream
 * ends, an error or a stall occurs, or the free space drops below kInflateMinFree.
 */
#include "core/inflater.h"

#include <zlib.h>

namespace veldrane {

struct Inflater::Stream {
  z_stream z{};
  bool ready = false;
  Stream() { ready = inflateInit(&z) == Z_OK; }
  ~Stream() {
    if (ready) inflateEnd(&z);
  }
};

Inflater::Inflater() : stream_(std::make_unique<Stream>()) {}
Inflater::~Inflater() = default;

Inflater::Result Inflater::inflate(std::span<const std::uint8_t> input, std::string& out) {
  constexpr const char* kInflaterError = "deflate decompression error";
  out.clear();
  if (!stream_->ready) return {Outcome::Error, 0, kInflaterError};
  z_stream& z = stream_->z;
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  std::size_t produced = 0;
  out.resize(kInflatePieceBytes);
  while (true) {
    const std::size_t used = input.size() - z.avail_in;
    // With a 64 KiB piece and 16 KiB minimum free, a call returns OutputFull after more than 48
    // KiB have been produced. used tells the caller where the unused input starts.
    if (out.size() - produced < kInflateMinFree) {
      out.resize(produced);
      return {Outcome::OutputFull, used};
    }
    const uInt in_before = z.avail_in;
    const uInt space = static_cast<uInt>(out.size() - produced);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = space;
    const int rc = ::inflate(&z, Z_SYNC_FLUSH);
    const std::size_t made = space - z.avail_out;
    produced += made;
    const std::size_t used_now = input.size() - z.avail_in;
    if (rc == Z_STREAM_END) {
      out.resize(produced);
      return {Outcome::StreamEnd, used_now};
    }
    // Z_BUF_ERROR only means this step could make no progress. The checks below decide whether the
    // input is used up or the stream is stuck.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      out.clear();
      return {Outcome::Error, used_now, kInflaterError};
    }
    // With space left over, the flush has given out everything the input held.
    if (z.avail_in == 0 && z.avail_out > 0) {
      out.resize(produced);
      return {Outcome::InputUsed, used_now};
    }
    if (in_before == z.avail_in && made == 0 && z.avail_in > 0) {
      out.clear();
      return {Outcome::NoProgress, used_now, "corrupt stream"};
    }
  }
}

}  // namespace veldrane
