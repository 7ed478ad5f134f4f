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

}  // namespace
}  // namespace veldrane
