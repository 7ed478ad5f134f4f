#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane::telnet {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                              kSb = 250, kSe = 240;
inline constexpr std::uint8_t kEcho = 1, kTerminalType = 24, kEndOfRecord = 25, kCompress2 = 86,
                              kGmcp = 201;
inline constexpr std::uint8_t kTtypeIs = 0, kTtypeSend = 1;

// A subnegotiation that grows past this many bytes without its IAC SE keeps its option but
// loses its content: the overflowing bytes are dropped and the message is ignored when it ends.
// Generous for the largest GMCP messages games send; keeps a server that never ends a
// subnegotiation from growing the buffer without limit.
inline constexpr std::size_t kMaxSubnegotiationBytes = 256 * 1024;

enum class TokenKind : std::uint8_t { Data, Command, Negotiation, Subnegotiation };

// One piece of the stream.
struct Token {
  TokenKind kind;
  std::uint8_t code = 0;    // the command byte, or the negotiation verb
  std::uint8_t option = 0;  // negotiation and subnegotiation option (0 when none arrived)
  bool overflowed = false;  // a subnegotiation that outgrew kMaxSubnegotiationBytes
};

// Receives tokens in stream order. `bytes` (data or subnegotiation content) is borrowed: it is
// valid only during the call.
class TokenSink {
 public:
  virtual ~TokenSink() = default;
  virtual void on_token(const Token& token, std::span<const std::uint8_t> bytes) = 0;
};

// The byte state machine: splits a stream into plain data, commands, negotiations and
// subnegotiations. A sequence cut off at the end of a read carries over into the next. Plain
// bytes are passed on as spans of the input; only a run that contains IAC IAC is copied.
class Parser {
 public:
  // Hands the tokens of `bytes` to `sink` and returns how many bytes it used. When
  // `compression_armed` (its value when the split starts) and an SB COMPRESS2 ... IAC SE ends,
  // it stops right after it and sets `compression_started`: every later byte is compressed.
  std::size_t split(std::span<const std::uint8_t> bytes, bool compression_armed, TokenSink& sink,
                    bool& compression_started);

  // Set at the first IAC the server sends; from then on typed lines double their 255 bytes.
  bool telnet_seen() const { return telnet_seen_; }

  // Releases a large subnegotiation buffer left from an earlier message.
  void trim();

 private:
  enum class State : std::uint8_t { Data, Iac, Option, Subneg, SubnegIac };

  void close_data(std::span<const std::uint8_t> input, TokenSink& sink);
  void add_data(std::span<const std::uint8_t> input, std::size_t begin, std::size_t end);
  void subneg_byte(std::uint8_t b);

  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::optional<std::uint8_t> subneg_option_;
  Bytes subneg_;
  bool subneg_overflowed_ = false;
  // The open data run: a stretch of the input, or (once an IAC IAC joined two stretches) a
  // copy in `joined_`.
  std::size_t run_begin_ = 0;
  std::size_t run_end_ = 0;
  bool joining_ = false;
  Bytes joined_;
  bool telnet_seen_ = false;
};

// What a negotiation did beyond its reply.
enum class Effect : std::uint8_t { None, GmcpOn, GmcpOff };

// The option state of one connection and the negotiation rules that keep it loop-free.
class Options {
 public:
  // Applies a received negotiation and appends the reply (if any) to `out`.
  Effect negotiate(std::uint8_t verb, std::uint8_t option, bool allow_mccp, bool allow_gmcp,
                   Bytes& out);
  // The next name of the terminal-type cycle, framed as IS.
  void reply_terminal_type(Bytes& out);

  bool remote(std::uint8_t option) const { return remote_[option]; }
  void set_remote(std::uint8_t option, bool on) { remote_[option] = on; }
  bool compress_armed() const { return compress_armed_; }
  bool gmcp_offered() const { return gmcp_offered_; }

 private:
  bool refuse(std::uint8_t verb, std::uint8_t option, Bytes& out);

  std::array<bool, 256> remote_{};
  std::array<bool, 256> local_{};
  std::array<bool, 256> refused_{};
  bool compress_armed_ = false;
  bool gmcp_offered_ = false;
  int ttype_counter_ = 0;
};

// IAC SB option, the bytes with every 255 doubled, IAC SE.
void frame_subnegotiation(std::uint8_t option, std::span<const std::uint8_t> bytes, Bytes& out);

// Appends `bytes` with every 255 doubled.
void append_escaped(std::span<const std::uint8_t> bytes, Bytes& out);

}  // namespace veldrane::telnet
