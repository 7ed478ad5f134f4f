/*
 * Parser::split walks one read through a five-state byte machine. Plain bytes are kept as an index
 * range into the input until a command, negotiation or finished subnegotiation flushes them to the
 * sink as one Data token, so tokens arrive in stream order. The state and the subnegotiation
 * buffer persist between reads, so a sequence cut at a read boundary resumes in the next call.
 * Options keeps per-option remote, local and refused flags and writes replies into an output
 * buffer. frame_subnegotiation and append_escaped build outgoing bytes with 255 doubled.
 */
#include "core/telnet.h"

#include <algorithm>
#include <cstring>

namespace veldrane::telnet {
namespace {

// Counter values 0..4 map through min(counter, 3), so the cycle sends pueblo, ansi,
// network-virtual-terminal, unknown, unknown, and then pueblo again.
constexpr std::array<std::string_view, 4> kTerminalTypes = {"pueblo", "ansi",
                                                            "network-virtual-terminal", "unknown"};

void reply(std::uint8_t verb, std::uint8_t option, Bytes& out) {
  out.insert(out.end(), {kIac, verb, option});
}

}  // namespace

// Three cases: no open run starts one, a range that begins where the run ends extends it, and
// anything else (or a run already copied) goes into `joined_`.
void Parser::add_data(std::span<const std::uint8_t> input, std::size_t begin, std::size_t end) {
  if (begin == end) return;
  if (!joining_ && run_begin_ == run_end_) {
    run_begin_ = begin;
    run_end_ = end;
  } else if (!joining_ && run_end_ == begin) {
    run_end_ = end;
  } else {
    // Not contiguous (an abandoned subnegotiation lies between): the run becomes a copy.
    if (!joining_) {
      joined_.assign(input.begin() + run_begin_, input.begin() + run_end_);
      joining_ = true;
    }
    joined_.insert(joined_.end(), input.begin() + begin, input.begin() + end);
  }
}

// Emits the open run as a single Data token. A copied run is emitted only when non-empty. The
// indexes are reset so the next run starts fresh.
void Parser::close_data(std::span<const std::uint8_t> input, TokenSink& sink) {
  if (joining_) {
    if (!joined_.empty()) sink.on_token({TokenKind::Data}, joined_);
    joined_.clear();
    joining_ = false;
  } else if (run_end_ > run_begin_) {
    sink.on_token({TokenKind::Data}, input.subspan(run_begin_, run_end_ - run_begin_));
  }
  run_begin_ = run_end_ = 0;
}

void Parser::subneg_byte(std::uint8_t b) {
  if (subneg_.size() < kMaxSubnegotiationBytes) {
    subneg_.push_back(b);
  } else {
    subneg_overflowed_ = true;
  }
}

// `subneg_` is kept while a subnegotiation is still open, because its partial content lives there.
void Parser::trim() {
  // A big message leaves no big buffer behind between messages.
  if (subneg_.capacity() > 16 * 1024 && state_ != State::Subneg && state_ != State::SubnegIac) {
    Bytes().swap(subneg_);
  }
  if (joined_.capacity() > 64 * 1024) Bytes().swap(joined_);
}

std::size_t Parser::split(std::span<const std::uint8_t> bytes, bool compression_armed,
                          TokenSink& sink, bool& compression_started) {
  compression_started = false;
  // The run indexes point into this call's span only, so they must not survive from the previous
  // read.
  run_begin_ = run_end_ = 0;
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    switch (state_) {
      case State::Data: {
        // Plain bytes up to the next IAC join the run as one span.
        const void* hit = std::memchr(bytes.data() + i, kIac, n - i);
        const std::size_t end = hit ? static_cast<const std::uint8_t*>(hit) - bytes.data() : n;
        add_data(bytes, i, end);
        i = end;
        if (i < n) {
          telnet_seen_ = true;
          state_ = State::Iac;
          ++i;
        }
        break;
      }
      case State::Iac: {
        const std::uint8_t b = bytes[i++];
        // WILL, WONT, DO and DONT are the contiguous values 251..254.
        if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          subneg_.clear();
          subneg_option_.reset();
          subneg_overflowed_ = false;
          state_ = State::Subneg;
        } else if (b == kIac) {
          if (!joining_) {
            joined_.assign(bytes.begin() + run_begin_, bytes.begin() + run_end_);
            joining_ = true;
          }
          joined_.push_back(kIac);
          state_ = State::Data;
        } else {
          // Any other command byte first flushes the pending data so the command follows it in
          // order.
          close_data(bytes, sink);
          sink.on_token({TokenKind::Command, b}, {});
          state_ = State::Data;
        }
        break;
      }
      case State::Option:
        close_data(bytes, sink);
        sink.on_token({TokenKind::Negotiation, verb_, bytes[i++]}, {});
        state_ = State::Data;
        break;
      case State::Subneg: {
        const std::uint8_t b = bytes[i++];
        if (b == kIac) {
          state_ = State::SubnegIac;
        } else if (!subneg_option_) {
          subneg_option_ = b;
        } else {
          subneg_byte(b);
        }
        break;
      }
      case State::SubnegIac: {
        const std::uint8_t b = bytes[i++];
        if (b == kSe) {
          close_data(bytes, sink);
          // Option 0 means IAC SE came before any option byte.
          const std::uint8_t option = subneg_option_.value_or(0);
          state_ = State::Data;
          sink.on_token({TokenKind::Subnegotiation, 0, option, subneg_overflowed_},
                        subneg_overflowed_ ? std::span<const std::uint8_t>() : subneg_);
          subneg_.clear();
          // Returning here leaves the rest of the read unparsed, because it is compressed and must
          // be inflated before it can be split.
          if (option == kCompress2 && compression_armed) {
            compression_started = true;
            return i;
          }
        } else if (b == kIac) {
          subneg_byte(kIac);
          state_ = State::Subneg;
        } else {
          // The byte after IAC is dropped. Data that follows is not contiguous with the earlier
          // run, so add_data copies it.
          state_ = State::Data;  // abandoned; the buffer is discarded at the next SB
        }
        break;
      }
    }
  }
  close_data(bytes, sink);
  return n;
}

// Each option is refused at most once per connection, so a server that repeats a request gets no
// endless replies.
bool Options::refuse(std::uint8_t verb, std::uint8_t option, Bytes& out) {
  if (refused_[option]) return false;
  refused_[option] = true;
  reply(verb, option, out);
  return true;
}

Effect Options::negotiate(std::uint8_t verb, std::uint8_t option, bool allow_mccp, bool allow_gmcp,
                          Bytes& out) {
  switch (verb) {
    case kWill: {
      // The offer is recorded even when GMCP is not allowed, so that it can be switched on later.
      if (option == kGmcp) gmcp_offered_ = true;
      const bool wanted = option == kEcho || option == kEndOfRecord ||
                          (option == kCompress2 && allow_mccp) || (option == kGmcp && allow_gmcp);
      if (wanted) {
        // An option that is already on gets no second DO, which stops negotiation loops.
        if (remote_[option]) return Effect::None;
        remote_[option] = true;
        reply(kDo, option, out);
        if (option == kCompress2) compress_armed_ = true;
        return option == kGmcp ? Effect::GmcpOn : Effect::None;
      }
      if (!remote_[option]) refuse(kDont, option, out);
      return Effect::None;
    }
    case kWont: {
      if (option == kGmcp) gmcp_offered_ = false;
      // WONT for an option that is already off needs no reply.
      if (!remote_[option]) return Effect::None;
      remote_[option] = false;
      if (option == kCompress2) compress_armed_ = false;
      reply(kDont, option, out);
      return option == kGmcp ? Effect::GmcpOff : Effect::None;
    }
    case kDo:
      // Terminal type is the only option agreed to locally; every other DO is refused once.
      if (option == kTerminalType) {
        if (!local_[option]) {
          local_[option] = true;
          reply(kWill, option, out);
        }
      } else {
        refuse(kWont, option, out);
      }
      return Effect::None;
    case kDont:
      if (local_[option]) {
        local_[option] = false;
        reply(kWont, option, out);
      }
      return Effect::None;
    default:
      return Effect::None;
  }
}

void Options::reply_terminal_type(Bytes& out) {
  const std::string_view name = kTerminalTypes[std::min(ttype_counter_, 3)];
  // For example, a counter at 4 sends "unknown" and wraps to 0.
  ttype_counter_ = (ttype_counter_ + 1) % 5;
  Bytes body{kTtypeIs};
  body.insert(body.end(), name.begin(), name.end());
  frame_subnegotiation(kTerminalType, body, out);
}

void append_escaped(std::span<const std::uint8_t> bytes, Bytes& out) {
  for (std::uint8_t b : bytes) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
}

void frame_subnegotiation(std::uint8_t option, std::span<const std::uint8_t> bytes, Bytes& out) {
  out.insert(out.end(), {kIac, kSb, option});
  append_escaped(bytes, out);
  out.insert(out.end(), {kIac, kSe});
}

}  // namespace veldrane::telnet
