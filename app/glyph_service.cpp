/*
 * Runs all font work on one dedicated pthread and lets any thread reach it through a shared queue
 * of requests, each carrying a std::promise for its answer. start_glyph_service_with creates the
 * Channel, gives it and the catalogue builder to the new thread, and wraps the sending end in a
 * GlyphService. The thread builds the catalogue and then serves requests one at a time until the
 * queue is empty and the senders are closed. The destructor closes the senders and joins the
 * thread, so requests already queued are still answered.
 */
#include "app/glyph_service.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>

#include "glyphs/font_requests.h"

namespace veldrane {

namespace {

// FreeType's rasterizers keep their work on the heap; 2 MiB leaves ample room.
constexpr std::size_t kGlyphThreadStack = 2 * 1024 * 1024;

// The first message means the request was never queued; the second means it was queued but dropped
// before an answer was set.
constexpr const char* kClosedOnSend = "sending on a closed channel";
constexpr const char* kClosedOnReply = "channel closed";

struct FamiliesRequest {
  std::promise<std::vector<FontFamily>> reply;
};
struct MetricsRequest {
  FontSpec spec;
  std::promise<Result<FontMetrics>> reply;
};
struct RasterizeRequest {
  FontSpec spec;
  std::string chars;
  std::promise<Result<std::vector<GlyphBitmap>>> reply;
};
using GlyphRequest = std::variant<FamiliesRequest, MetricsRequest, RasterizeRequest>;

// Sets the value of each request's promise exactly once, which wakes the sender blocked on the
// matching future.
void handle(FontCatalogue& catalogue, GlyphRequest& request) {
  std::visit(
      [&](auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, FamiliesRequest>) {
          r.reply.set_value(catalogue.families());
        } else if constexpr (std::is_same_v<T, MetricsRequest>) {
          r.reply.set_value(serve_metrics(catalogue, r.spec));
        } else {
          r.reply.set_value(serve_rasterize(catalogue, r.spec, r.chars));
        }
      },
      request);
}

}  // namespace

// Many senders, one receiver. A request left in the queue when the receiver goes is dropped
// with its reply slot, which its sender sees as a broken promise.
struct GlyphService::Channel {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<GlyphRequest> queue;
  bool receiver_gone = false;
  bool senders_gone = false;

  bool send(GlyphRequest request) {
    std::lock_guard lock(mutex);
    if (receiver_gone) return false;
    queue.push_back(std::move(request));
    ready.notify_one();
    return true;
  }

  std::optional<GlyphRequest> receive() {
    std::unique_lock lock(mutex);
    // Wakes only for work or for closed senders, so requests still queued after close_senders are
    // served before receive returns no value.
    ready.wait(lock, [&] { return !queue.empty() || senders_gone; });
    if (queue.empty()) return std::nullopt;
    GlyphRequest request = std::move(queue.front());
    queue.pop_front();
    return request;
  }

  void close_receiver() {
    // Queued requests are destroyed when dropped goes out of scope, after the lock is released,
    // and that breaks their promises so their senders get a future_error.
    std::deque<GlyphRequest> dropped;
    {
      std::lock_guard lock(mutex);
      receiver_gone = true;
      dropped.swap(queue);
    }
  }

  // notify_all wakes the receiver even when it is waiting on an empty queue.
  void close_senders() {
    std::lock_guard lock(mutex);
    senders_gone = true;
    ready.notify_all();
  }
};

namespace {

struct ThreadStart {
  std::shared_ptr<GlyphService::Channel> channel;
  CatalogueBuilder build;
};

void* glyph_thread(void* arg) {
  // Takes ownership of the ThreadStart released by start_glyph_service_with, freeing it when the
  // thread ends.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  {
    auto catalogue = start->build();
    if (!catalogue) {
      std::fprintf(stderr, "FreeType init failed: %s\n", catalogue.error().message.c_str());
    } else {
      while (auto request = start->channel->receive()) handle(**catalogue, *request);
    }
    // Runs after either outcome, so once the catalogue fails or the loop ends, every later send
    // returns false instead of queueing a request nobody will answer.
    start->channel->close_receiver();
  }  // the catalogue closes its faces, then its libraries
  return nullptr;
}

template <typename T>
Result<T> await_reply(std::future<Result<T>>& reply) {
  try {
    return reply.get();
  } catch (const std::future_error&) {
    return make_error(kClosedOnReply);
  }
}

}  // namespace

GlyphService::GlyphService(std::shared_ptr<Channel> channel, pthread_t thread)
    : channel_(std::move(channel)), thread_(thread) {}

GlyphService::~GlyphService() {
  // Closing first lets the thread's receive loop end; joining before that would wait forever.
  channel_->close_senders();
  pthread_join(thread_, nullptr);
}

std::vector<FontFamily> GlyphService::families() {
  FamiliesRequest request;
  auto reply = request.reply.get_future();
  // Both a refused send and a broken reply yield an empty list, never an error.
  if (!channel_->send(std::move(request))) return {};
  try {
    return reply.get();
  } catch (const std::future_error&) {
    return {};
  }
}

Result<FontMetrics> GlyphService::metrics(const FontSpec& spec) {
  MetricsRequest request{spec, {}};
  auto reply = request.reply.get_future();
  if (!channel_->send(std::move(request))) return make_error(kClosedOnSend);
  return await_reply(reply);
}

Result<std::vector<GlyphBitmap>> GlyphService::rasterize(const FontSpec& spec, std::string chars) {
  RasterizeRequest request{spec, std::move(chars), {}};
  auto reply = request.reply.get_future();
  if (!channel_->send(std::move(request))) return make_error(kClosedOnSend);
  return await_reply(reply);
}

std::filesystem::path fonts_folder(const std::filesystem::path& data_dir) {
  return data_dir / "fonts";
}

Result<std::unique_ptr<GlyphService>> start_glyph_service_with(CatalogueBuilder build) {
  auto channel = std::make_shared<GlyphService::Channel>();
  auto start = std::make_unique<ThreadStart>(ThreadStart{channel, std::move(build)});
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return make_error("spawn glyph thread");
  // The return value is not checked, so a refused stack size leaves the thread with the default
  // size.
  pthread_attr_setstacksize(&attr, kGlyphThreadStack);
  pthread_t thread;
  const int err = pthread_create(&thread, &attr, glyph_thread, start.get());
  pthread_attr_destroy(&attr);
  if (err != 0) return make_error("spawn glyph thread");
  // Released only after pthread_create succeeded; on any earlier return the unique_ptr still frees
  // the start data.
  start.release();  // the thread owns it now
  // Named from here so the name is in place by the time start-up returns.
  pthread_setname_np(thread, "glyphs");
  return std::make_unique<GlyphService>(std::move(channel), thread);
}

Result<std::unique_ptr<GlyphService>> start_glyph_service(const std::filesystem::path& fonts_dir) {
  CatalogueOptions options;
  if (!fonts_dir.empty()) {
    std::error_code ignored;
    // Errors are discarded: the folder is still added, and the catalogue simply finds no fonts
    // there if it is missing.
    std::filesystem::create_directories(fonts_dir, ignored);
    options.extra_font_dirs.push_back(fonts_dir);
  }
  // The options are copied into the builder, which runs later on the glyph thread.
  return start_glyph_service_with([options] { return FontCatalogue::build(options); });
}

}  // namespace veldrane
