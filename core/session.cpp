#include "core/session.h"

#include <algorithm>

#include "core/ansi_parser.h"
#include "core/channel_filter.h"
#include "core/charset.h"
#include "core/gmcp.h"
#include "core/inflater.h"
#include "core/regex.h"
#include "core/telnet.h"
#include "core/utf8.h"

namespace veldrane {
namespace {

// A line that never ends (a server that sends no line breaks) keeps only its newest text: when
// `current_line` passes this many bytes, its oldest text is dropped down to the newest half.
// Prompts are matched at the end of the line, so what a password pattern needs survives.
constexpr std::size_t kMaxCurrentLineBytes = 16 * 1024;

// Scratch buffers reused from read to read are released after a read that grew them past this,
// so one burst does not pin its peak memory for the rest of the connection.
constexpr std::size_t kMaxKeptScratchBytes = 512 * 1024;

// Plain data is decoded and parsed in pieces of this many bytes, so the decoded text never
// needs a buffer the size of a whole read.
constexpr std::size_t kDecodePieceBytes = 16 * 1024;

template <typename Buffer>
void trim_scratch(Buffer& buffer) {
  if (buffer.capacity() > kMaxKeptScratchBytes) Buffer().swap(buffer);
}

}  // namespace

struct Session::State final : telnet::TokenSink {
  SessionConfig config;
  std::optional<Regex> password_prompt;
  std::string current_line;
  bool masked = false;
  std::optional<LoginCredentials> credentials;
  bool username_sent = false;
  bool password_sent = false;
  telnet::Bytes outgoing;

  telnet::Parser parser;
  telnet::Options options;
  std::unique_ptr<Inflater> inflater;
  TextDecoder decoder;
  AnsiParser ansi;
  GmcpState gmcp;
  ChannelFilter channels;
  std::vector<OutputEvent> comm_lines;  // chat lines built during the current receive

  // Scratch reused across reads.
  std::vector<OutputEvent>* events = nullptr;  // the list of the call in progress
  std::string text;
  std::string inflated;

  void receive(std::span<const std::uint8_t> bytes, std::vector<OutputEvent>& events,
               const std::function<void()>& piece_done);
  void finish_batch(std::vector<OutputEvent>& events);
  void process_stream(std::span<const std::uint8_t> bytes, std::vector<OutputEvent>& events);
  void on_token(const telnet::Token& token, std::span<const std::uint8_t> bytes) override;
  void process_data(std::span<const std::uint8_t> bytes, std::vector<OutputEvent>& events);
  void track_current_line(const std::vector<OutputEvent>& events, std::size_t first);
  void process_subnegotiation(const telnet::Token& token, std::span<const std::uint8_t> bytes,
                              std::vector<OutputEvent>& events);
  void handle_gmcp(std::span<const std::uint8_t> bytes, std::vector<OutputEvent>& events);
  void make_channel_line(const nlohmann::json& object);
  void send_gmcp_hello();
  void update_mask(std::vector<OutputEvent>& events);
  std::vector<OutputEvent> login_step(bool text_arrived);
  std::vector<OutputEvent> send_line(std::string_view line);
  void set_password_prompt(const std::optional<std::string>& pattern);
  OutputEvent status() const {
    return OutputEvent::make_status(inflater != nullptr, options.remote(telnet::kGmcp));
  }
};

void Session::State::set_password_prompt(const std::optional<std::string>& pattern) {
  password_prompt.reset();
  if (pattern) password_prompt = Regex::compile(*pattern);
  config.password_prompt = pattern;
}

void Session::State::receive(std::span<const std::uint8_t> bytes, std::vector<OutputEvent>& events,
                             const std::function<void()>& piece_done) {
  std::size_t pos = 0;
  bool output_waiting = false;  // the inflater holds more output for the input already used
  while (pos < bytes.size() || output_waiting) {
    const auto rest = bytes.subspan(pos);
    if (inflater) {
      const Inflater::Result r = inflater->inflate(rest, inflated);
      if (r.outcome == Inflater::Outcome::Error || r.outcome == Inflater::Outcome::NoProgress) {
        // The piece in hand and the rest of the read are lost; later reads are taken as plain
        // bytes and the connection stays up.
        inflater.reset();
        events.push_back(OutputEvent::make_notice(std::string("Compression error (") + r.cause +
                                                  "); connection data may be lost."));
        events.push_back(status());
        return;
      }
      // Room for the events of the decompressed text, growing geometrically: a read may hold
      // many small streams.
      const std::size_t needed = events.size() + inflated.size() / 16;
      if (needed > events.capacity()) events.reserve(std::max(needed, events.capacity() * 2));
      process_stream({reinterpret_cast<const std::uint8_t*>(inflated.data()), inflated.size()},
                     events);
      pos += r.used;
      output_waiting = r.outcome == Inflater::Outcome::OutputFull;
      if (r.outcome == Inflater::Outcome::StreamEnd) inflater.reset();
      // A full piece is handed on before the next is inflated: memory stays at one piece.
      if (output_waiting) piece_done();
      continue;
    }
    bool started = false;
    this->events = &events;
    pos += parser.split(rest, options.compress_armed(), *this, started);
    if (started) {
      inflater = std::make_unique<Inflater>();
      events.push_back(status());
    }
  }
}

void Session::State::finish_batch(std::vector<OutputEvent>& events) {
  update_mask(events);
  const bool text_arrived = std::any_of(
      events.begin(), events.end(), [](const OutputEvent& e) { return e.kind == EventKind::Text; });
  if (!config.comm_in_main) channels.filter(events);
  for (auto& e : comm_lines) events.push_back(std::move(e));
  comm_lines.clear();
  for (auto& e : login_step(text_arrived)) events.push_back(std::move(e));
}

// Decompressed bytes: a compression start inside them would nest one stream in another,
// which MCCP does not allow, so an SB COMPRESS2 there is an ordinary, ignored subnegotiation.
void Session::State::process_stream(std::span<const std::uint8_t> bytes,
                                    std::vector<OutputEvent>& events) {
  bool started = false;
  this->events = &events;
  parser.split(bytes, false, *this, started);
}

void Session::State::on_token(const telnet::Token& token, std::span<const std::uint8_t> bytes) {
  std::vector<OutputEvent>& out = *events;
  switch (token.kind) {
    case telnet::TokenKind::Data:
      process_data(bytes, out);
      break;
    case telnet::TokenKind::Command:
      break;  // GA, EOR, NOP and the rest neither end a line nor mark a prompt
    case telnet::TokenKind::Negotiation: {
      const telnet::Effect effect = options.negotiate(token.code, token.option, config.allow_mccp,
                                                      config.allow_gmcp, outgoing);
      if (effect == telnet::Effect::GmcpOn) send_gmcp_hello();
      if (effect != telnet::Effect::None) out.push_back(status());
      break;
    }
    case telnet::TokenKind::Subnegotiation:
      process_subnegotiation(token, bytes, out);
      break;
  }
}

void Session::State::process_data(std::span<const std::uint8_t> bytes,
                                  std::vector<OutputEvent>& events) {
  for (std::size_t pos = 0; pos < bytes.size(); pos += kDecodePieceBytes) {
    const auto piece = bytes.subspan(pos, std::min(kDecodePieceBytes, bytes.size() - pos));
    text.clear();
    decoder.decode(piece, text);
    const std::size_t first = events.size();
    // One data stretch is one input for the ANSI parser: its run closes only at the end.
    if (pos + piece.size() == bytes.size()) {
      ansi.feed(text, events);
    } else {
      ansi.feed_piece(text, events);
    }
    track_current_line(events, first);
  }
}

void Session::State::track_current_line(const std::vector<OutputEvent>& events, std::size_t first) {
  for (std::size_t i = first; i < events.size(); ++i) {
    const OutputEvent& e = events[i];
    if (e.kind == EventKind::Text) {
      current_line += e.text;
      if (current_line.size() > kMaxCurrentLineBytes) {
        std::size_t cut = current_line.size() - kMaxCurrentLineBytes / 2;
        while (cut < current_line.size() &&
               utf8::is_continuation(static_cast<unsigned char>(current_line[cut]))) {
          ++cut;
        }
        current_line.erase(0, cut);
      }
    } else if (e.kind == EventKind::Break || e.kind == EventKind::ClearScreen) {
      current_line.clear();
    }
  }
}

void Session::State::process_subnegotiation(const telnet::Token& token,
                                            std::span<const std::uint8_t> bytes,
                                            std::vector<OutputEvent>& events) {
  if (token.overflowed) return;  // its content was cut off; nothing sound can be read from it
  if (token.option == telnet::kTerminalType) {
    if (!bytes.empty() && bytes[0] == telnet::kTtypeSend) options.reply_terminal_type(outgoing);
  } else if (token.option == telnet::kGmcp && options.remote(telnet::kGmcp)) {
    handle_gmcp(bytes, events);
  }
}

void Session::State::handle_gmcp(std::span<const std::uint8_t> bytes,
                                 std::vector<OutputEvent>& events) {
  GmcpMessage message = parse_gmcp(bytes);
  if (auto object = gmcp.handle(message.package, message.data)) make_channel_line(*object);
  events.push_back(OutputEvent::make_gmcp(std::move(message.package), std::move(message.data)));
}

void Session::State::make_channel_line(const nlohmann::json& object) {
  const auto text_it = object.find("text");
  if (text_it == object.end() || !text_it->is_string()) return;
  std::vector<OutputEvent> parsed;
  AnsiParser fresh;
  fresh.feed(text_it->get_ref<const std::string&>(), parsed);
  std::erase_if(parsed, [](const OutputEvent& e) {
    return e.kind != EventKind::Text && e.kind != EventKind::Break;
  });
  parsed.push_back(OutputEvent::make(EventKind::Break));

  if (!config.comm_in_main) {
    std::string plain;
    for (const auto& e : parsed) plain += e.text;
    channels.enqueue(plain);
  }
  std::optional<std::string> channel;
  if (auto it = object.find("channel"); it != object.end() && it->is_string()) {
    channel = it->get<std::string>();
  }
  for (auto& e : parsed) {
    e.sink = Sink::Comm;
    e.channel = channel;
    comm_lines.push_back(std::move(e));
  }
}

void Session::State::send_gmcp_hello() {
  if (!options.remote(telnet::kGmcp)) return;
  for (const std::string& text : gmcp_hello_texts()) {
    telnet::frame_subnegotiation(
        telnet::kGmcp, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, outgoing);
  }
}

void Session::State::update_mask(std::vector<OutputEvent>& events) {
  const bool prompt = password_prompt && password_prompt->search(current_line);
  const bool mask = prompt || options.remote(telnet::kEcho);
  if (mask == masked) return;
  masked = mask;
  events.push_back(OutputEvent::make_input_masked(mask));
}

std::vector<OutputEvent> Session::State::login_step(bool text_arrived) {
  if (!credentials) return {};
  const auto& [username, password] = *credentials;
  if (text_arrived && !username_sent && username && !username->empty()) {
    username_sent = true;
    return send_line(*username);
  }
  if (username_sent && masked && !password_sent && password) {
    password_sent = true;
    return send_line(*password);
  }
  return {};
}

std::vector<OutputEvent> Session::State::send_line(std::string_view line) {
  const telnet::Bytes encoded = encode_line(line, decoder.text_charset());
  if (parser.telnet_seen()) {
    telnet::append_escaped(encoded, outgoing);
  } else {
    outgoing.insert(outgoing.end(), encoded.begin(), encoded.end());
  }
  outgoing.insert(outgoing.end(), {'\r', '\n'});

  std::vector<OutputEvent> events = channels.release_for_new_line();
  if (masked || !config.local_echo) {
    events.push_back(OutputEvent::make(EventKind::Break));
  } else {
    events.push_back(OutputEvent::make_echo(std::string(line)));
  }
  current_line.clear();
  update_mask(events);
  return events;
}

Session::Session(SessionConfig config, std::optional<LoginCredentials> credentials)
    : state_(std::make_unique<State>()) {
  state_->config = config;
  state_->set_password_prompt(config.password_prompt);
  state_->decoder.set_charset(config.charset);
  if (credentials) set_credentials(std::move(*credentials));
}

Session::~Session() = default;
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;

void Session::set_credentials(LoginCredentials credentials) {
  state_->credentials = std::move(credentials);
  state_->username_sent = false;
  state_->password_sent = false;
}

void Session::receive(std::span<const std::uint8_t> bytes, const BatchHandler& deliver) {
  State& s = *state_;
  std::vector<OutputEvent> events;
  // Typical game output makes about one event per 20 bytes.
  events.reserve(bytes.size() / 16 + 4);
  auto hand_on = [&] {
    s.finish_batch(events);
    if (!events.empty()) deliver(std::exchange(events, {}));
  };
  s.receive(bytes, events, hand_on);
  hand_on();
  s.parser.trim();
  trim_scratch(s.text);
  trim_scratch(s.inflated);
}

std::vector<OutputEvent> Session::receive(std::span<const std::uint8_t> bytes) {
  std::vector<OutputEvent> all;
  receive(bytes, [&all](std::vector<OutputEvent>&& batch) {
    if (all.empty()) {
      all = std::move(batch);
    } else {
      all.insert(all.end(), std::make_move_iterator(batch.begin()),
                 std::make_move_iterator(batch.end()));
    }
  });
  return all;
}

std::vector<OutputEvent> Session::send_line(std::string_view line) {
  return state_->send_line(line);
}

std::vector<OutputEvent> Session::set_comm_in_main(bool enabled) {
  state_->config.comm_in_main = enabled;
  if (!enabled) return {};
  return state_->channels.stop();
}

std::vector<OutputEvent> Session::set_allow_gmcp(bool allowed) {
  State& s = *state_;
  s.config.allow_gmcp = allowed;
  if (allowed == s.options.remote(telnet::kGmcp)) return {};
  if (allowed && !s.options.gmcp_offered()) return {};
  s.options.set_remote(telnet::kGmcp, allowed);
  s.outgoing.insert(s.outgoing.end(),
                    {telnet::kIac, allowed ? telnet::kDo : telnet::kDont, telnet::kGmcp});
  if (allowed) s.send_gmcp_hello();
  return {s.status()};
}

std::vector<OutputEvent> Session::reconfigure(SessionConfig config,
                                              std::optional<LoginCredentials> credentials) {
  State& s = *state_;
  if (config.charset != s.config.charset) {
    s.decoder.set_charset(config.charset);
    s.config.charset = config.charset;
  }
  s.config.local_echo = config.local_echo;
  if (config.password_prompt != s.config.password_prompt) {
    s.set_password_prompt(config.password_prompt);
  }
  s.credentials = std::move(credentials);
  return s.login_step(false);
}

std::vector<std::uint8_t> Session::take_outgoing() {
  return std::exchange(state_->outgoing, {});
}

const std::string& Session::current_line() const {
  return state_->current_line;
}

bool Session::masked() const {
  return state_->masked;
}

}  // namespace veldrane
