#include "core/inflater.h"

#include <zlib.h>

#include <algorithm>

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
  out.resize(std::max(input.size() * 4, kInflateMinFree));
  while (true) {
    if (out.size() - produced < kInflateMinFree) {
      out.resize(out.size() + std::max(out.size() / 2, kInflateMinFree));
    }
    if (produced > kMaxInflatedPerRead) {
      out.clear();
      return {Outcome::Error, input.size() - z.avail_in, "decompressed data too large"};
    }
    const uInt in_before = z.avail_in;
    const uInt space = static_cast<uInt>(out.size() - produced);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = space;
    const int rc = ::inflate(&z, Z_SYNC_FLUSH);
    const std::size_t made = space - z.avail_out;
    produced += made;
    const std::size_t used = input.size() - z.avail_in;
    if (rc == Z_STREAM_END) {
      out.resize(produced);
      return {Outcome::StreamEnd, used};
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      out.clear();
      return {Outcome::Error, used, kInflaterError};
    }
    if (z.avail_in == 0 && z.avail_out > 0) {
      out.resize(produced);
      return {Outcome::InputUsed, used};
    }
    if (in_before == z.avail_in && made == 0 && z.avail_in > 0) {
      out.clear();
      return {Outcome::NoProgress, used, "corrupt stream"};
    }
  }
}

}  // namespace veldrane
