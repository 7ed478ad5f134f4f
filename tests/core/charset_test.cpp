/*
 * Checks text decoding and encoding. TextDecoder turns received bytes into UTF-8 in Auto, Utf8 or
 * Cp1252 mode, holds incomplete sequences between calls, and in Auto mode reports through
 * text_charset what the stream turned out to be; encode_line converts a typed line for the decided
 * charset. Each table case runs its inputs through one decoder in order, compares the output of
 * each call, then the final text_charset.
 */
#include "core/charset.h"

#include <gtest/gtest.h>

#include "event_log.h"

namespace veldrane {
namespace {

using testing::bytes_of;
using testing::string_of;

struct DecodeCase {
  const char* name;
  Charset charset;
  std::vector<std::string> inputs;
  std::vector<std::string> expected;  // text per input
  TextCharset after;
};

// An empty expected output means the bytes were held for more input. Once Utf8 is decided, a later
// lone lead byte is held as a sequence start instead of switching to cp1252.
const DecodeCase kDecodeCases[] = {
    {"auto: sequence split across reads decides utf8",
     Charset::Auto,
     {"Ol\xc3", "\xa1"},
     {"Ol", "\xc3\xa1"},
     TextCharset::Utf8},
    {"auto: a lead byte followed by ascii decides cp1252",
     Charset::Auto,
     {"\xe1s"},
     {"\xc3\xa1s"},
     TextCharset::Cp1252},
    {"auto: ascii only never decides",
     Charset::Auto,
     {"abc", "def"},
     {"abc", "def"},
     TextCharset::Undecided},
    {"auto: overlong form decides cp1252",
     Charset::Auto,
     {"\xe0\x80\x80"},
     {"\xc3\xa0\xe2\x82\xac\xe2\x82\xac"},
     TextCharset::Cp1252},
    {"auto: surrogate form decides cp1252",
     Charset::Auto,
     {"\xed\xa0", "\x80"},
     {"", "\xc3\xad\xc2\xa0\xe2\x82\xac"},
     TextCharset::Cp1252},
    {"auto: continuation byte first decides cp1252",
     Charset::Auto,
     {"\x80"},
     {"\xe2\x82\xac"},
     TextCharset::Cp1252},
    {"auto: the decision stays",
     Charset::Auto,
     {"\xc3\xa1", "\xe1"},
     {"\xc3\xa1", ""},
     TextCharset::Utf8},
    {"utf8: 0xFF is one replacement", Charset::Utf8, {"\xff"}, {"\xef\xbf\xbd"}, TextCharset::Utf8},
    {"utf8: truncated sequence then ascii",
     Charset::Utf8,
     {"\xe2\x82"
      "a"},
     {"\xef\xbf\xbd"
      "a"},
     TextCharset::Utf8},
    {"utf8: four bytes split three ways",
     Charset::Utf8,
     {"\xf0\x9f", "\x98", "\x80!"},
     {"", "", "\xf0\x9f\x98\x80!"},
     TextCharset::Utf8},
    {"cp1252: euro and the unassigned bytes",
     Charset::Cp1252,
     {"\x80\x81\x9f\xff"},
     {"\xe2\x82\xac\xc2\x81\xc5\xb8\xc3\xbf"},
     TextCharset::Cp1252},
};

TEST(TextDecoder, DecodesStreamsInEachMode) {
  for (const auto& c : kDecodeCases) {
    TextDecoder decoder(c.charset);
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      std::string out;
      decoder.decode(bytes_of(c.inputs[i]), out);
      EXPECT_EQ(out, c.expected[i]) << c.name << " input " << i;
    }
    EXPECT_EQ(decoder.text_charset(), c.after) << c.name;
  }
}

// set_charset to Auto also restarts the decision, so the one following byte is enough to decide.
TEST(TextDecoder, ChangingTheCharsetDropsHeldBytes) {
  TextDecoder decoder(Charset::Utf8);
  std::string out;
  decoder.decode(bytes_of("\xc3"), out);
  decoder.set_charset(Charset::Auto);
  decoder.decode(bytes_of("\xa1"), out);
  EXPECT_EQ(out, "\xc2\xa1");  // the held 0xC3 is gone; 0xA1 alone decides Windows-1252
  EXPECT_EQ(decoder.text_charset(), TextCharset::Cp1252);
}

struct EncodeCase {
  const char* name;
  TextCharset charset;
  const char* line;
  const char* expected;
};

// Undecided encodes like Cp1252; a character outside cp1252 becomes one ?, even when it takes
// three UTF-8 bytes.
const EncodeCase kEncodeCases[] = {
    {"accents in cp1252", TextCharset::Cp1252, "a\xc3\xa7\xc3\xa3o", "a\xe7\xe3o"},
    {"euro in cp1252", TextCharset::Cp1252, "\xe2\x82\xac", "\x80"},
    {"outside cp1252 becomes ?", TextCharset::Cp1252, "\xe4\xb8\x80", "?"},
    {"undecided encodes as cp1252", TextCharset::Undecided, "\xc3\xa7", "\xe7"},
    {"utf8 unchanged", TextCharset::Utf8, "\xc3\xa7\xe4\xb8\x80", "\xc3\xa7\xe4\xb8\x80"},
};

TEST(TextEncoding, EncodesTypedLines) {
  for (const auto& c : kEncodeCases) {
    EXPECT_EQ(string_of(encode_line(c.line, c.charset)), c.expected) << c.name;
  }
}

// Traced: E2 is cut short by ( and gives one replacement before it; the lone A1 gives one; F0 90
// 80 stops at A and gives one; C0 and AF are each invalid alone, so two. finish emits anything
// still held.
TEST(Utf8Decoder, EveryMalformedSequenceIsOneReplacement) {
  // The WHATWG decoder replaces each maximal bad subpart once and restarts at the byte that
  // broke the sequence.
  Utf8Decoder decoder;
  std::string out;
  decoder.decode(bytes_of("\xe2\x28\xa1"
                          "\xf0\x90\x80"
                          "A"
                          "\xc0\xaf"),
                 out);
  decoder.finish(out);
  EXPECT_EQ(out,
            "\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd"
            "A\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
}  // namespace veldrane
