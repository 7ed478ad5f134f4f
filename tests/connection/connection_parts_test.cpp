// The pieces of the connection service on their own: the wire form of connection events and
// the command queue between the handlers and a task.
#include <gtest/gtest.h>

#include "app/connection_event.h"
#include "app/connection_registry.h"

namespace veldrane {
namespace {

TEST(ConnectionEvent, WireFormKeepsKeyOrderAndWritesNullReasons) {
  std::vector<OutputEvent> two = {OutputEvent::make_echo("look \"here\""),
                                  OutputEvent::make(EventKind::Break)};
  // Expected texts are exact strings, so key order and escaping are checked byte for byte, and a
  // missing reason is written as null rather than left out.
  const std::pair<std::string, std::string> cases[] = {
      {connecting_message(), R"j({"kind":"connecting"})j"},
      {connected_message(), R"j({"kind":"connected"})j"},
      {disconnected_message(std::nullopt), R"j({"kind":"disconnected","reason":null})j"},
      {disconnected_message("Connection refused (os error 111)"),
       R"j({"kind":"disconnected","reason":"Connection refused (os error 111)"})j"},
      {disconnected_message("bad \"quote\"\n"),
       R"j({"kind":"disconnected","reason":"bad \"quote\"\n"})j"},
      {events_message(two),
       R"j({"kind":"events","events":[{"sink":"main","t":"echo","text":"look \"here\""},)j"
       R"j({"sink":"main","t":"break"}]})j"},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

TEST(CommandQueue, KeepsOrderAndRefusesPushesOnceClosed) {
  auto queue = std::make_shared<CommandQueue>();
  CommandSender sender(queue);
  // send returns true while the queue is open, and pops return commands in push order.
  EXPECT_TRUE(sender.send(SendLine{"a"}));
  EXPECT_TRUE(sender.send(Disconnect{}));
  ASSERT_TRUE(queue->ready());
  EXPECT_EQ(std::get<SendLine>(*queue->try_pop()).text, "a");
  EXPECT_TRUE(std::holds_alternative<Disconnect>(*queue->try_pop()));
  // An empty queue pops an empty optional.
  EXPECT_FALSE(queue->try_pop());

  queue->close();
  // After close, send reports false and nothing is queued.
  EXPECT_FALSE(sender.send(SendLine{"late"}));
  EXPECT_FALSE(queue->try_pop());
}

TEST(CommandQueue, WakesAnIdleReceiverOnPushAndWhenEverySenderIsGone) {
  auto queue = std::make_shared<CommandQueue>();
  int wakes = 0;
  auto sender = std::make_unique<CommandSender>(queue);
  // Polling an empty queue stores the callback. The next push calls it exactly once, and after a
  // pop it must be armed again.
  ASSERT_EQ(queue->poll_or_arm([&] { ++wakes; }), CommandQueue::Poll::Empty);
  EXPECT_TRUE(sender->send(SendLine{"x"}));
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(queue->poll_or_arm([&] { ++wakes; }), CommandQueue::Poll::Ready);
  (void)queue->try_pop();

  ASSERT_EQ(queue->poll_or_arm([&] { ++wakes; }), CommandQueue::Poll::Empty);
  {
    // The copy keeps the queue's sender count up. Only when it goes does senders_gone turn true,
    // fire the armed callback and make ready() report true.
    CommandSender copy = *sender;  // copies share one life
    sender.reset();
    EXPECT_FALSE(queue->senders_gone());
  }
  EXPECT_TRUE(queue->senders_gone());
  EXPECT_EQ(wakes, 2);
  EXPECT_TRUE(queue->ready());
}

TEST(ConnectionRegistry, WindowCloseReachesOnlyThatOwnersLiveQueues) {
  ConnectionRegistry registry;
  auto mine = std::make_shared<CommandQueue>();
  auto ended = std::make_shared<CommandQueue>();
  auto other = std::make_shared<CommandQueue>();
  ended->close();
  registry.insert(1, {"main", CommandSender(mine)});
  registry.insert(2, {"main", CommandSender(ended)});
  registry.insert(3, {"chat", CommandSender(other)});

  // Only live queues of the "main" owner get a Disconnect; the queue owned by "chat" stays empty.
  registry.close_window("main");
  EXPECT_TRUE(std::holds_alternative<Disconnect>(*mine->try_pop()));
  EXPECT_FALSE(other->ready());

  // A late removal by an ended task never drops the entry that took over its id.
  registry.insert(1, {"main", CommandSender(other)});
  // remove drops the entry only when the given queue is the one now held under that id.
  registry.remove(1, mine.get());
  EXPECT_TRUE(registry.find(1).ok());
  registry.remove(1, other.get());
  EXPECT_EQ(registry.find(1).ok() ? "" : registry.find(1).error().message, "not connected");
  // next_id counts from 1 whatever ids were inserted by hand.
  EXPECT_EQ(registry.next_id(), 1u);
  EXPECT_EQ(registry.next_id(), 2u);
}

}  // namespace
}  // namespace veldrane
