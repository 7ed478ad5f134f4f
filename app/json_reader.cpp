#include "app/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/utf8.h"

namespace veldrane {

namespace {

// Deeper texts go to the library, which keeps no recursion on the stack.
constexpr int kMaxDepth = 256;

class PlainReader {
 public:
  PlainReader(std::string_view text, std::optional<DuplicateKey>* duplicate,
              const TextArgument* text_argument = nullptr)
      : p_(text.data()),
        end_(text.data() + text.size()),
        duplicate_(duplicate),
        text_argument_(text_argument) {}

  bool read_written_document() { return scan_canonical(0) && p_ == end_; }

  // With no `out` the text is only checked.
  bool read_document(Json* out) {
    skip_space();
    if (!read_value(out, 0)) return false;
    skip_space();
    return p_ == end_;
  }

 private:
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  bool read_value(Json* out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return read_object(out, depth + 1);
      case '[':
        return read_array(out, depth + 1);
      case '"': {
        if (!out) return read_string(nullptr);
        std::string s;
        if (!read_string(&s)) return false;
        *out = std::move(s);
        return true;
      }
      case 't':
        if (out) *out = true;
        return literal("true");
      case 'f':
        if (out) *out = false;
        return literal("false");
      case 'n':
        if (out) *out = nullptr;
        return literal("null");
      default:
        return read_number(out);
    }
  }

  bool read_object(Json* out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    Json::object_t* object = nullptr;
    if (out) {
      *out = Json::object();
      object = out->get_ptr<Json::object_t*>();
    }
    skip_space();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!read_string(object ? &key : nullptr)) return false;
      skip_space();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_space();
      if (!object) {
        if (!read_value(nullptr, depth)) return false;
        Next next = next_member('}');
        if (next != Next::More) return next == Next::Closed;
        continue;
      }
      auto [it, inserted] = object->try_emplace(std::move(key));
      if (!inserted) {
        // The later value replaces the earlier one, as in the library.
        if (duplicate_ && !*duplicate_) {
          DuplicateKey found{{}, it->first};
          for (const std::string* k : path_) found.path.push_back(*k);
          *duplicate_ = std::move(found);
        }
        it->second = nullptr;
      }
      path_.push_back(&it->first);
      bool ok = read_member(it->first, it->second, depth);
      path_.pop_back();
      if (!ok) return false;
      Next next = next_member('}');
      if (next != Next::More) return next == Next::Closed;
    }
  }

  // A member of an object being built. In a message {"id", "cmd", "args"} whose command takes
  // one of its arguments as text, that argument is kept as the text the page sent when the
  // text is already what the core would write for it.
  bool read_member(const std::string& key, Json& value, int depth) {
    if (text_argument_ && depth == 1 && key == "args") {
      kept_key_ = (*text_argument_)(command_);
      bool ok = read_value(&value, depth);
      kept_key_ = {};
      return ok;
    }
    if (!kept_key_.empty() && depth == 2 && key == kept_key_) {
      const char* start = p_;
      if (scan_canonical(depth)) {
        value = Json::binary(std::vector<std::uint8_t>(start, p_));
        return true;
      }
      p_ = start;
    }
    if (!read_value(&value, depth)) return false;
    if (text_argument_ && depth == 1 && key == "cmd" && value.is_string()) {
      command_ = value.get<std::string>();
    }
    return true;
  }

  // One value in the core's own compact form: no white space, keys in ascending byte order
  // and never twice, strings with no escapes but the short ones the library writes, and whole
  // numbers only (no "-0"; floats have a shortest form of their own).
  bool scan_canonical(int depth) {
    if (p_ == end_ || depth > kMaxDepth) return false;
    switch (*p_) {
      case '{': {
        ++p_;
        if (p_ != end_ && *p_ == '}') {
          ++p_;
          return true;
        }
        std::string_view previous;
        for (bool first = true;; first = false) {
          std::string_view key;
          if (!scan_key(key)) return false;
          if (!first && !(previous < key)) return false;
          if (p_ == end_ || *p_ != ':') return false;
          ++p_;
          if (!scan_canonical(depth + 1) || p_ == end_) return false;
          if (*p_ == '}') {
            ++p_;
            return true;
          }
          if (*p_ != ',') return false;
          ++p_;
          previous = key;
        }
      }
      case '[': {
        ++p_;
        if (p_ != end_ && *p_ == ']') {
          ++p_;
          return true;
        }
        for (;;) {
          if (!scan_canonical(depth + 1) || p_ == end_) return false;
          if (*p_ == ']') {
            ++p_;
            return true;
          }
          if (*p_ != ',') return false;
          ++p_;
        }
      }
      case '"':
        return read_string(nullptr, true);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return scan_whole_number();
    }
  }

  // A key without escapes (their written bytes would not sort like the key itself; such a
  // rare key leaves the value to be read in full).
  bool scan_key(std::string_view& key) {
    if (p_ == end_ || *p_ != '"') return false;
    const char* start = ++p_;
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        key = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (c < 0x20 || c == '\\') return false;
      if (c < 0x80) {
        ++p_;
        continue;
      }
      const std::size_t n = utf8_length(p_);
      if (n == 0) return false;
      p_ += n;
    }
    return false;
  }

  bool scan_whole_number() {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    if (*p_ == '0') {
      if (negative) return false;  // "-0" is written "0"
      ++p_;
    } else {
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
    // Up to 18 digits always fit; longer ones must fit the library's 64-bit kinds.
    if (p_ - start - negative <= 18) return true;
    if (negative) {
      std::int64_t v = 0;
      auto [ptr, ec] = std::from_chars(start, p_, v);
      return ec == std::errc() && ptr == p_;
    }
    std::uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(start, p_, v);
    return ec == std::errc() && ptr == p_;
  }

  enum class Next { Fail, More, Closed };

  // After a member or element: past the `close` bracket, or past a comma and the space after it.
  Next next_member(char close) {
    skip_space();
    if (p_ == end_) return Next::Fail;
    if (*p_ == close) {
      ++p_;
      return Next::Closed;
    }
    if (*p_ != ',') return Next::Fail;
    ++p_;
    skip_space();
    return Next::More;
  }

  bool read_array(Json* out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    Json::array_t* array = nullptr;
    if (out) {
      *out = Json::array();
      array = out->get_ptr<Json::array_t*>();
    }
    skip_space();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      Json* element = nullptr;
      if (array) element = &array->emplace_back();
      if (!read_value(element, depth)) return false;
      Next next = next_member(']');
      if (next != Next::More) return next == Next::Closed;
    }
  }

  // Length of the well-formed UTF-8 sequence at `p` (lead byte >= 0x80), or 0.
  std::size_t utf8_length(const char* p) const {
    return utf8::valid_sequence_length(std::string_view(p, static_cast<std::size_t>(end_ - p)));
  }

  // At the opening quote; with no `out` the string is only checked. `written_form` takes only
  // what the library writes for a string: no escaped "/".
  bool read_string(std::string* out, bool written_form = false) {
    ++p_;
    const char* run = p_;
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (out) out->append(run, p_);
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (out) out->append(run, p_);
        if (++p_ == end_) return false;
        char unescaped = 0;
        switch (*p_) {
          case '"':
            unescaped = '"';
            break;
          case '\\':
            unescaped = '\\';
            break;
          case '/':
            if (written_form) return false;
            unescaped = '/';
            break;
          case 'b':
            unescaped = '\b';
            break;
          case 'f':
            unescaped = '\f';
            break;
          case 'n':
            unescaped = '\n';
            break;
          case 'r':
            unescaped = '\r';
            break;
          case 't':
            unescaped = '\t';
            break;
          default:
            return false;  // \u (surrogate pairs) and anything invalid
        }
        if (out) *out += unescaped;
        run = ++p_;
        continue;
      }
      if (c < 0x80) {
        ++p_;
        continue;
      }
      const std::size_t n = utf8_length(p_);
      if (n == 0) return false;
      p_ += n;
    }
    return false;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool read_number(Json* out) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    bool integer = true;
    if (p_ != end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    // The library's kinds: a whole number without a sign is unsigned, with one signed; both
    // only while they fit (the library reads a larger one as a float of its own rounding).
    if (integer && negative) {
      std::int64_t v = 0;
      auto [ptr, ec] = std::from_chars(start, p_, v);
      if (ec != std::errc() || ptr != p_) return false;
      if (out) *out = v;
      return true;
    }
    if (integer) {
      std::uint64_t v = 0;
      auto [ptr, ec] = std::from_chars(start, p_, v);
      if (ec != std::errc() || ptr != p_) return false;
      if (out) *out = v;
      return true;
    }
    // Both round correctly; what overflows or underflows is left to the library's rules.
    double v = 0;
    auto [ptr, ec] = std::from_chars(start, p_, v);
    if (ec != std::errc() || ptr != p_ || !std::isfinite(v)) return false;
    if (out) *out = v;
    return true;
  }

  const char* p_;
  const char* end_;
  std::optional<DuplicateKey>* duplicate_;
  const TextArgument* text_argument_;
  std::string command_;   // the message's "cmd", once read
  std::string kept_key_;  // while reading "args": the argument to keep as text
  // The keys of the objects above the value being read.
  std::vector<const std::string*> path_;
};

}  // namespace

std::optional<Json> read_plain_json(std::string_view text, std::optional<DuplicateKey>* duplicate,
                                    const TextArgument* text_argument) {
  std::optional<DuplicateKey> found;
  Json value;
  if (!PlainReader(text, &found, text_argument).read_document(&value)) return std::nullopt;
  if (duplicate) *duplicate = std::move(found);
  return value;
}

bool is_plain_json(std::string_view text) {
  return PlainReader(text, nullptr).read_document(nullptr);
}

bool is_written_json(std::string_view text) {
  return PlainReader(text, nullptr).read_written_document();
}

}  // namespace veldrane
