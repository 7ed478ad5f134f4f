/*
 * Table-driven checks of AnsiParser: each case feeds one or more chunks to a fresh parser and
 * compares the compact describe() log of the collected events with the expected string. Split
 * feeds exercise state the parser keeps between calls, such as a pending carriage return or a
 * half-read escape sequence. The last tests cover style carried over between calls and the bounds
 * on run length and parameter length.
 */
#include "core/ansi_parser.h"

#include <gtest/gtest.h>

#include "event_log.h"

namespace veldrane {
namespace {

using testing::describe;

struct AnsiCase {
  const char* name;
  // Chunks go to the same parser in order, so a case can split a line end or an escape sequence
  // across calls.
  std::vector<std::string> feeds;  // one feed() call each
  const char* expected;
};

// Expected strings use describe's format with events joined by " | "; an empty string means no
// events at all, as for the J sequences without 2.
const AnsiCase kCases[] = {
    {"lines", {"abc\r\ndef\n"}, R"("abc"{} | break | "def"{} | break)"},
    {"cr then lf in the next feed is one break", {"a\r", "\nb"}, R"("a"{} | break | "b"{})"},
    {"lf cr is one break, cr cr is two", {"\n\r\r"}, "break | break"},
    {"an escape clears the pending cr", {"\r\x1b[0m\n"}, "break | remapBlack | break"},
    {"bold then red is bright red without bold", {"\x1b[1;31mX"}, R"("X"{"fg":16711680})"},
    {"bold brightens a colour set before it", {"\x1b[31;1mX"}, R"("X"{"fg":16711680})"},
    {"bold alone leaves the default colour", {"\x1b[1mX"}, R"("X"{})"},
    {"first reset remaps black once",
     {"\x1b[0mX\x1b[0mY"},
     R"(remapBlack | "X"{"fg":12632256,"bg":0} | "Y"{"fg":12632256,"bg":0})"},
    {"empty sgr is a reset", {"\x1b[mX"}, R"(remapBlack | "X"{"fg":12632256,"bg":0})"},
    {"background 42 is bright green", {"\x1b[42mX"}, R"("X"{"bg":65280})"},
    {"inverse with default colours", {"\x1b[7mX"}, R"("X"{})"},
    {"inverse after reset swaps", {"\x1b[0;7mX"}, R"(remapBlack | "X"{"fg":0,"bg":12632256})"},
    {"unbold restores the normal colour",
     {"\x1b[1;32mA\x1b[22mB"},
     R"("A"{"fg":65280} | "B"{"fg":49152})"},
    {"39 is grey, bright under bold", {"\x1b[1;39mA"}, R"("A"{"fg":16777215})"},
    {"italic underline strike",
     {"\x1b[3;4;9mA\x1b[23;24;29mB"},
     R"("A"{"italic":true,"underline":true,"strike":true} | "B"{})"},
    {"extended colours are ordinary parameters", {"\x1b[38;5;1mX"}, R"("X"{})"},
    {"aixterm brights are ignored", {"\x1b[91mX"}, R"("X"{})"},
    {"private and unknown sequences vanish", {"a\x1b[?25hb\x1b[Kc"}, R"("abc"{})"},
    {"clear screen", {"a\x1b[2Jb"}, R"("a"{} | clearScreen | "b"{})"},
    {"J without 2 does not clear", {"\x1b[J\x1b[1J"}, ""},
    {"a colon abandons the sequence", {"\x1b[38:5:1mX"}, R"("5:1mX"{})"},
    {"non-bracket escape shows its character", {"\x1b(B"}, R"("(B"{})"},
    {"escape split across feeds", {"\x1b", "[31mX"}, R"("X"{"fg":12582912})"},
    {"sequence split inside parameters", {"\x1b[3", "1mX"}, R"("X"{"fg":12582912})"},
    {"bell",
     {"a\x07"
      "b"},
     R"("a"{} | alert | "b"{})"},
    {"tab kept, other controls dropped",
     {"a\tb\x01\x7f"
      "c"},
     R"("a	bc"{})"},
    {"c1 controls dropped, latin-1 kept", {"a\xc2\x85\xc2\xa0\xc3\xa9"}, "\"a\xc2\xa0\xc3\xa9\"{}"},
    {"a line end abandons a sequence", {"\x1b[31\nX"}, R"(break | "X"{})"},
    {"non-ascii inside a sequence is dropped whole", {"\x1b[3\xc3\xa9X"}, R"("X"{})"},
    {"saturated parameter is ignored", {"\x1b[99999999999999999999mX"}, R"("X"{})"},
    {"a semicolon after a number opens no field", {"\x1b[32;mX"}, R"("X"{"fg":49152})"},
    {"empty field resets", {"\x1b[;32mX"}, R"(remapBlack | "X"{"fg":49152,"bg":0})"},
};

TEST(AnsiParser, TurnsTextIntoRunsAndSignals) {
  for (const auto& c : kCases) {
    // A new parser per case keeps state, such as the remap of black done on the first reset, from
    // leaking between cases.
    AnsiParser parser;
    std::vector<OutputEvent> events;
    for (const auto& f : c.feeds) parser.feed(f, events);
    EXPECT_EQ(describe(events), c.expected) << c.name;
  }
}

// Style persists across feed calls while each call closes its run, so ab and cd come out as two
// runs with the same colour.
TEST(AnsiParser, StyleCarriesOverBetweenFeedsButARunDoesNot) {
  AnsiParser parser;
  std::vector<OutputEvent> events;
  parser.feed("\x1b[33mab", events);
  parser.feed("cd", events);
  EXPECT_EQ(describe(events), R"("ab"{"fg":12632064} | "cd"{"fg":12632064})");
}

TEST(AnsiParser, RunAtItsBoundIsSplitWithoutLosingText) {
  // A run that outgrows its bound continues in a new run of the same style; the cut never
  // falls inside a character.
  std::string text = "\x1b[31m" + std::string(kMaxRunBytes - 1, 'x') + "\xc3\xa9" + "yz";
  AnsiParser parser;
  std::vector<OutputEvent> events;
  parser.feed(text, events);
  ASSERT_EQ(events.size(), 2u);
  // With kMaxRunBytes - 1 single-byte characters in the run, one byte of room is left, too little
  // for the two-byte character, so the cut falls before it and the character opens the second run.
  EXPECT_EQ(events[0].text, std::string(kMaxRunBytes - 1, 'x'));
  EXPECT_EQ(events[1].text, "\xc3\xa9yz");
  EXPECT_EQ(events[1].style, events[0].style);
}

// The expected log has no green, so parameters past the bound are discarded rather than stored,
// and a single remapBlack shows the many empty fields remap black only once.
TEST(AnsiParser, OverlongParametersAreCutNotGrown) {
  std::string text = "\x1b[" + std::string(10000, ';') + "32mX";
  AnsiParser parser;
  std::vector<OutputEvent> events;
  parser.feed(text, events);
  // The empty fields that survive the cut are resets; the 32 beyond it is dropped.
  EXPECT_EQ(describe(events), R"(remapBlack | "X"{"fg":12632256,"bg":0})");
}

}  // namespace
}  // namespace veldrane
