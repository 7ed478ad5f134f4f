#include "app/json_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "app/json_file.h"

namespace veldrane {
namespace {

// Equal values of equal kinds all the way down: the library's == calls 1, 1u and 1.0 equal,
// and a page or a file would then see "1.0" where it wrote "1".
bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !same(*ia, *ib)) return false;
    }
    return true;
  }
  if (a.is_number_float()) {
    // Bit for bit, so -0.0 and 0.0 differ.
    return a.dump() == b.dump();
  }
  return a == b;
}

// Cuts, inserts and overwrites `edits` times at random places, erasing up to `max_erase`
// bytes at a time.
void mangle(std::string& text, int edits, std::size_t max_erase, std::mt19937& random,
            const std::string& alphabet) {
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const std::size_t at = random() % text.size();
    switch (random() % 3) {
      case 0:
        text.erase(at, 1 + random() % max_erase);
        break;
      case 1:
        text.insert(at, 1, alphabet[random() % alphabet.size()]);
        break;
      default:
        text[at] = alphabet[random() % alphabet.size()];
        break;
    }
  }
}

// What the quick reader gives must be what the library gives; what it declines the library
// decides.
void expect_like_the_library(std::string_view text, const std::string& label) {
  auto quick = read_plain_json(text);
  EXPECT_EQ(quick.has_value(), is_plain_json(text)) << label;
  Json library = Json::parse(text.begin(), text.end(), nullptr, false);
  if (quick) {
    ASSERT_FALSE(library.is_discarded()) << label << ": the library refuses what was read";
    EXPECT_TRUE(same(*quick, library))
        << label << ": " << quick->dump() << " vs " << library.dump();
  }
}

TEST(PlainJson, ReadsWhatTheLibraryReadsWithTheSameKindsOfNumbers) {
  struct Case {
    std::string text;
    bool read;  // false: left to the library
  };
  const Case cases[] = {
      {R"({"version":1,"rooms":[{"num":100000,"name":"Praça","exits":{"e":100001},"doors":{}}]})",
       true},
      {" \t\r\n[1, -1, 0, -0, 1.5, -2.5e-3, 1E2, 18446744073709551615, -9223372036854775808] ",
       true},
      {R"(["a\"b\\c\/d\b\f\n\r\t", "", "日本", "😀"])", true},
      {R"({"a":1,"a":[2]})", true},  // the later key wins
      {"true", true},
      {"null", true},
      {"{}", true},
      {"[[], {}, [[]]]", true},
      // The library's own rules: big integers become floats, overflow fails, underflow rounds.
      {"18446744073709551616", false},
      {"-9223372036854775809", false},
      {"1e400", false},
      {"1e-400", false},
      {R"("\u00e9\ud83d\ude00")", false},
      {"\xef\xbb\xbf{}", false},  // byte order mark
      {std::string(300, '[') + std::string(300, ']'), false},
      // Not JSON at all.
      {"", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"+1", false},
      {"-", false},
      {"1e", false},
      {"[1,]", false},
      {R"({"a":1,})", false},
      {R"({"a" 1})", false},
      {"{1:2}", false},
      {"[1 2]", false},
      {"tru", false},
      {"nul", false},
      {"[] []", false},
      {"\"unterminated", false},
      {"\"tab\tinside\"", false},
      {"\"\\x\"", false},
      {"\"\xc3\"", false},              // cut-off sequence
      {"\"\xc0\xaf\"", false},          // overlong
      {"\"\xed\xa0\x80\"", false},      // a surrogate written as UTF-8
      {"\"\xf4\x90\x80\x80\"", false},  // beyond U+10FFFF
      {"\"\xff\"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_plain_json(c.text).has_value(), c.read) << c.text;
    expect_like_the_library(c.text, c.text);
  }
}

// Texts cut and spliced from valid JSON reach the corners a table misses.
TEST(PlainJson, AgreesWithTheLibraryOnMangledTexts) {
  const std::string pieces[] = {
      R"({"a":[1,2.5,-3,{"b":"x\ny"}],"c":null,"d":true,"e":false,"f":1e5})",
      R"([0,-0,0.0,-0.0,123456789012345678,1.7976931348623157e308,4.9e-324,"é",{}])",
      R"({"k":{"k":{"k":[]}},"k2":"\"\\\/"})",
  };
  std::mt19937 random(20261214);
  const std::string alphabet = "{}[],:\"\\ -+.0123456789eEtrufalsn\xc3\xa9\x80";
  for (int i = 0; i < 20000; ++i) {
    std::string text = pieces[random() % 3];
    const int edits = 1 + random() % 3;
    mangle(text, edits, 3, random, alphabet);
    expect_like_the_library(text, text);
    if (HasFailure()) return;
  }
}

TEST(PlainJson, TheFirstKeyGivenTwiceIsFoundWhicheverReaderReadsTheText) {
  struct Case {
    std::string text;
    std::vector<std::string> path;
    std::string key;
  };
  const Case cases[] = {
      {R"({"a":1,"a":2,"b":1,"b":2})", {}, "a"},
      {R"({"args":{"world":"a","world":"b"}})", {"args"}, "world"},
      {R"({"args":{"map":{"rooms":[{"n":1},{"n":1,"n":2}]}}})", {"args", "map", "rooms"}, "n"},
      {R"([{"x":{"y":1,"y":2}}])", {"x"}, "y"},
  };
  for (const auto& c : cases) {
    // The same text with an escape the quick reader leaves to the library.
    for (const std::string& text : {c.text, "[\"\\u0041\"," + c.text + "]"}) {
      auto checked = parse_checking_duplicates(text);
      ASSERT_TRUE(checked) << text;
      ASSERT_TRUE(checked->duplicate) << text;
      EXPECT_EQ(checked->duplicate->path, c.path) << text;
      EXPECT_EQ(checked->duplicate->key, c.key) << text;
    }
  }
  auto none = parse_checking_duplicates(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->duplicate);
}

// A command's argument that it takes as text stays text exactly when the text is what the
// library would write for it; anything else is read as usual, with the same value.
TEST(PlainJson, AnArgumentTakenAsTextStaysTextOnlyInTheWrittenForm) {
  const TextArgument map_of_save = [](std::string_view command) {
    return command == "save_map" ? std::string("map") : std::string();
  };
  struct Case {
    const char* name;
    std::string map;
    bool kept;
  };
  const Case cases[] = {
      {"written form", R"({"rooms":[{"area":"Praça","exits":{"e":2,"n":-3}}],"version":1})", true},
      {"scalars and empties",
       R"([true,false,null,0,18446744073709551615,-9223372036854775808,"",{},[]])", true},
      {"short escapes", R"(["a\"b\\c\nd\te\b\f\r"])", true},
      {"raw DEL and line separator", "[\"a\x7f\xe2\x80\xa8\"]", true},
      {"keys out of order", R"({"version":1,"rooms":[]})", false},
      {"nested keys out of order", R"({"a":{"z":1,"b":2}})", false},
      {"a key twice", R"({"a":1,"a":2})", false},
      {"white space", R"({"a": 1})", false},
      {"a float", R"({"x":1.5})", false},
      {"a whole float", R"({"x":1.0})", false},
      {"an exponent", R"({"x":1e2})", false},
      {"minus zero", R"({"x":-0})", false},
      {"beyond 64 bits", R"({"x":18446744073709551616})", false},
      {"escaped slash", R"({"x":"a\/b"})", false},
      {"key with an escape", R"({"a\nb":1})", false},
      {"a unicode escape", R"({"x":"\u00e9"})", false},
  };
  for (const auto& c : cases) {
    const std::string message =
        R"({"id":1,"cmd":"save_map","args":{"character":"c","map":)" + c.map + R"(,"world":"w"}})";
    auto read = read_plain_json(message, nullptr, &map_of_save);
    if (!read) {
      // The whole message is left to the library (a \u escape): nothing is kept as text then.
      EXPECT_FALSE(c.kept) << c.name << ": declined";
      continue;
    }
    const Json& map = (*read)["args"]["map"];
    EXPECT_EQ(map.is_binary(), c.kept) << c.name;
    const Json library = Json::parse(c.map);
    if (map.is_binary()) {
      const std::string text(map.get_binary().begin(), map.get_binary().end());
      EXPECT_EQ(text, c.map) << c.name;
      EXPECT_EQ(library.dump(), text) << c.name << ": the kept text is the written form";
    } else {
      EXPECT_TRUE(same(map, library)) << c.name;
    }
    EXPECT_EQ((*read)["args"]["world"], "w") << c.name;
  }
  // Other commands, other arguments, nested keys of that name and "args" before "cmd" are
  // read as values.
  for (const std::string message : {
           R"({"id":1,"cmd":"save_settings","args":{"map":{"a":1}}})",
           R"({"id":1,"cmd":"save_map","args":{"world":{"a":1}}})",
           R"({"id":1,"args":{"map":{"a":1}},"cmd":"save_map"})",
           R"({"id":1,"cmd":"save_map","args":{"x":{"map":{"a":1}}}})",
       }) {
    auto read = read_plain_json(message, nullptr, &map_of_save);
    ASSERT_TRUE(read) << message;
    EXPECT_TRUE(same(*read, Json::parse(message))) << message;
  }
}

// Written forms cut and spliced: whatever stays text is exactly what the library writes.
TEST(PlainJson, KeptTextIsAlwaysTheLibrarysWrittenForm) {
  const TextArgument keep = [](std::string_view) { return std::string("m"); };
  const std::string pieces[] = {
      R"({"a":[1,-2,{"b":"x\ny","c":null}],"d":true,"e":false,"f":12345678901234567890})",
      R"([0,{},[],"é",{"k":{"k":[{"a":1,"b":2}]}}])",
  };
  std::mt19937 random(7);
  const std::string alphabet = "{}[],:\"\\ -.0123456789eabkntrulsf/\xc3\xa9";
  int kept = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text = pieces[random() % 2];
    const int edits = random() % 3;
    mangle(text, edits, 2, random, alphabet);
    if (is_written_json(text)) {
      ASSERT_EQ(Json::parse(text).dump(), text);
    }
    auto read = read_plain_json(R"({"cmd":"c","args":{"m":)" + text + "}}", nullptr, &keep);
    if (!read || !(*read)["args"]["m"].is_binary()) continue;
    ++kept;
    const auto& bytes = (*read)["args"]["m"].get_binary();
    Json library = Json::parse(text, nullptr, false);
    ASSERT_FALSE(library.is_discarded()) << text;
    ASSERT_EQ(library.dump(), std::string(bytes.begin(), bytes.end())) << text;
  }
  EXPECT_GT(kept, 100);
}

}  // namespace
}  // namespace veldrane
