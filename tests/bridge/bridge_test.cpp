#include "shells/bridge/bridge.h"

#include <gtest/gtest.h>

#include <future>

namespace veldrane {
namespace {

Json big_map(int rooms) {
  Json list = Json::array();
  for (int i = 0; i < rooms; ++i) list.push_back({{"num", i}, {"exits", {{"n", i + 1}}}});
  return {{"version", 1}, {"rooms", std::move(list)}};
}

// Large arguments and replies are handed to a worker to be freed once the reply is made; the
// reply and every command after it must not notice.
TEST(CommandRunner, LargeArgumentsAndRepliesReachTheCommandAndThePageWhole) {
  CommandTable table;
  table.add("echo", Runs::Sync,
            [](const Caller&, const Json& args) -> Result<Reply> { return Reply{args}; });
  table.add("count", Runs::Async, [](const Caller&, const Json& args) -> Result<Reply> {
    return Reply{Json(args.at("map").at("rooms").size())};
  });
  CommandRunner runner(table, 2);
  for (int rooms : {1, 5000}) {
    const Json args{{"map", big_map(rooms)}};
    for (const char* name : {"echo", "count"}) {
      std::promise<std::string> reply;
      runner.run(name, Caller{}, args, [&](const Result<Reply>& result) {
        reply.set_value(reply_text(Json(1), result));
      });
      const Json got = Json::parse(reply.get_future().get());
      const Json want = std::string(name) == "echo" ? args : Json(rooms);
      EXPECT_EQ(got, (Json{{"id", 1}, {"ok", want}})) << name << " " << rooms;
    }
  }
  runner.stop();
}

TEST(ReplyText, JsonTextGoesInAsItStands) {
  EXPECT_EQ(reply_text(Json(3), Reply{JsonText{"{\"b\":1,\n \"a\":[]}"}}),
            "{\"id\":3,\"ok\":{\"b\":1,\n \"a\":[]}}");
  EXPECT_EQ(reply_text(Json(4), Reply{Json{{"b", 1}}}), R"({"id":4,"ok":{"b":1}})");
}

TEST(PageMessage, ArgumentsAndIdAreTakenFromTheText) {
  auto m = parse_page_text(R"({"id":"x7","cmd":"save_map","args":{"map":{"rooms":[1,2]}}})");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->id, "x7");
  EXPECT_EQ(m->name, "save_map");
  EXPECT_EQ(m->args, (Json{{"map", {{"rooms", {1, 2}}}}}));
  EXPECT_FALSE(m->refusal);
  auto none = parse_page_text(R"({"id":1,"cmd":"platform"})");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->args, Json::object());
}

// Through the table the transports hold: save_map's map stays the text the page sent when
// that text is already the written form.
TEST(PageMessage, AMapInItsWrittenFormStaysText) {
  CommandTable table;
  table.add(
      "save_map", Runs::Sync,
      [](const Caller&, const Json&) -> Result<Reply> { return Reply{Json(nullptr)}; }, "map");
  const std::string map = R"({"rooms":[{"num":7}],"version":1})";
  const std::string text = R"({"id":1,"cmd":"save_map","args":{"world":"w","map":)" + map + "}}";
  auto kept = parse_page_text(text, &table);
  ASSERT_TRUE(kept.ok());
  ASSERT_TRUE(kept->args["map"].is_binary());
  EXPECT_EQ(
      std::string(kept->args["map"].get_binary().begin(), kept->args["map"].get_binary().end()),
      map);
  auto plain = parse_page_text(text);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->args["map"], Json::parse(map));
  // A key given twice is refused whichever way the map was read.
  auto twice =
      parse_page_text(R"({"id":2,"cmd":"save_map","args":{"map":{"a":1},"map":{"b":1}}})", &table);
  ASSERT_TRUE(twice.ok());
  EXPECT_TRUE(twice->refusal);
}

}  // namespace
}  // namespace veldrane
