#include "platform/wayland/PipeWireStream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pictaro::platform {

namespace {

// One frame's pixels as B,G,R,X rows without padding.
struct Slot {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// Copies a frame of Format into Slot as B,G,R,X rows: the red and blue bytes change
// places for the R,G,B orders.
void copyFrame(const std::uint8_t* From, std::size_t FromStride, int Width, int Height,
               std::uint32_t Format, Slot& To) {
  const std::size_t row = static_cast<std::size_t>(Width) * 4;
  To.pixels.resize(row * static_cast<std::size_t>(Height));
  To.width = Width;
  To.height = Height;
  const bool swap = Format == SPA_VIDEO_FORMAT_RGBx || Format == SPA_VIDEO_FORMAT_RGBA;
  for (int y = 0; y < Height; ++y) {
    const std::uint8_t* in = From + FromStride * static_cast<std::size_t>(y);
    std::uint8_t* out = To.pixels.data() + row * static_cast<std::size_t>(y);
    if (!swap) {
      std::memcpy(out, in, row);
      continue;
    }
    for (int x = 0; x < Width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
}

}  // namespace

struct PipeWireStream::Impl {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook coreListener{};
  spa_hook streamListener{};
  pw_core_events coreEvents{};
  pw_stream_events streamEvents{};

  // Set on PipeWire's thread once the format is agreed.
  std::uint32_t format = SPA_VIDEO_FORMAT_UNKNOWN;
  int width = 0;
  int height = 0;

  // Three frames: PipeWire's thread fills the spare one and trades it for the newest;
  // the reader trades the newest, when there is a newer one, for the one it reads.
  // Neither holds the lock while it copies or reads pixels.
  Slot frames[3];
  int spare = 0;
  int newest = 1;
  int reading = 2;
  bool fresh = false;
  bool any = false;
  bool ended = false;
  // Why the stream failed in one of PipeWire's calls; kept from the first failure.
  std::string error;
  mutable std::mutex lock;
  std::condition_variable arrived;

  ~Impl() {
    if (loop) pw_thread_loop_stop(loop);
    if (stream) {
      pw_stream_disconnect(stream);
      pw_stream_destroy(stream);
    }
    if (core) pw_core_disconnect(core);
    if (context) pw_context_destroy(context);
    if (loop) pw_thread_loop_destroy(loop);
  }

  void end(const char* Error = nullptr) noexcept {
    {
      std::lock_guard guard(lock);
      ended = true;
      if (Error && error.empty()) {
        try {
          error = Error;
        } catch (...) {
          // No memory for the reason: the stream still ends.
        }
      }
    }
    arrived.notify_all();
  }

  // Runs one of PipeWire's calls into this object. They come on PipeWire's thread, from C,
  // which no exception may cross: one that fails ends the stream, with its reason, and the
  // recording that reads the stream ends as when the desktop stops sharing.
  template <class F>
  static void guarded(void* Data, F&& Body) noexcept {
    auto* self = static_cast<Impl*>(Data);
    try {
      Body(*self);
    } catch (const std::exception& failure) {
      self->end(failure.what());
    } catch (...) {
      self->end("unknown error");
    }
  }

  static void onStateChanged(void* Data, pw_stream_state, pw_stream_state State, const char*) {
    guarded(Data, [State](Impl& Self) {
      if (State == PW_STREAM_STATE_ERROR || State == PW_STREAM_STATE_UNCONNECTED) Self.end();
    });
  }

  static void onCoreError(void* Data, std::uint32_t Id, int, int, const char*) {
    guarded(Data, [Id](Impl& Self) {
      if (Id == PW_ID_CORE) Self.end();
    });
  }

  static void onParamChanged(void* Data, std::uint32_t Id, const spa_pod* Param) {
    guarded(Data, [Id, Param](Impl& Self) { Self.paramChanged(Id, Param); });
  }

  static void onProcess(void* Data) {
    guarded(Data, [](Impl& Self) { Self.process(); });
  }

  void paramChanged(std::uint32_t Id, const spa_pod* Param) {
    if (!Param || Id != SPA_PARAM_Format) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(Param, &info) < 0) return;
    format = info.format;
    width = static_cast<int>(info.size.width);
    height = static_cast<int>(info.size.height);
    // Buffers in memory this process can map (the compositor renders without a GPU
    // here, and no frame is read back from one), with a header that flags a frame the
    // compositor spoilt.
    std::uint8_t buffer[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[2];
    spa_pod_frame object{};
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_dataType, 0);
    spa_pod_builder_int(&builder, (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr));
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta);
    spa_pod_builder_prop(&builder, SPA_PARAM_META_type, 0);
    spa_pod_builder_id(&builder, SPA_META_Header);
    spa_pod_builder_prop(&builder, SPA_PARAM_META_size, 0);
    spa_pod_builder_int(&builder, sizeof(spa_meta_header));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
    pw_stream_update_params(stream, params, 2);
  }

  void process() {
    // Only the newest of the buffers waiting is read; the others go back at once.
    pw_buffer* latest = nullptr;
    while (pw_buffer* next = pw_stream_dequeue_buffer(stream)) {
      if (latest) pw_stream_queue_buffer(stream, latest);
      latest = next;
    }
    if (!latest) return;
    // The buffer goes back to PipeWire however the copy ends.
    struct GiveBack {
      pw_stream* to;
      pw_buffer* held;
      ~GiveBack() { pw_stream_queue_buffer(to, held); }
    } const back{stream, latest};
    take(latest->buffer);
  }

  void take(const spa_buffer* Buffer) {
    if (format == SPA_VIDEO_FORMAT_UNKNOWN || width <= 0 || height <= 0) return;
    if (Buffer->n_datas < 1) return;
    const spa_data& data = Buffer->datas[0];
    // A buffer with no picture (only the pointer moved, as metadata) or a spoilt one.
    if (!data.data || !data.chunk || data.chunk->size == 0 ||
        (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
      return;
    if (const auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(Buffer, SPA_META_Header, sizeof(spa_meta_header))))
      if (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) return;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t stride =
        data.chunk->stride > 0 ? static_cast<std::size_t>(data.chunk->stride) : row;
    const std::size_t offset = data.chunk->offset % std::max<std::uint32_t>(data.maxsize, 1);
    if (stride < row || offset + stride * static_cast<std::size_t>(height - 1) + row > data.maxsize)
      return;
    copyFrame(static_cast<const std::uint8_t*>(data.data) + offset, stride, width, height, format,
              frames[spare]);
    {
      std::lock_guard guard(lock);
      std::swap(spare, newest);
      fresh = true;
      any = true;
    }
    arrived.notify_all();
  }
};

PipeWireStream::PipeWireStream(UniqueFd Remote, std::uint32_t Node)
    : FImpl(std::make_unique<Impl>()) {
  static std::once_flag started;
  std::call_once(started, [] { pw_init(nullptr, nullptr); });
  Impl& self = *FImpl;
  self.coreEvents.version = PW_VERSION_CORE_EVENTS;
  self.coreEvents.error = &Impl::onCoreError;
  self.streamEvents.version = PW_VERSION_STREAM_EVENTS;
  self.streamEvents.state_changed = &Impl::onStateChanged;
  self.streamEvents.param_changed = &Impl::onParamChanged;
  self.streamEvents.process = &Impl::onProcess;

  self.loop = pw_thread_loop_new("pictaro-cast", nullptr);
  if (!self.loop) throw std::runtime_error("PipeWire cannot be started");
  self.context = pw_context_new(pw_thread_loop_get_loop(self.loop), nullptr, 0);
  if (!self.context || pw_thread_loop_start(self.loop) < 0)
    throw std::runtime_error("PipeWire cannot be started");

  pw_thread_loop_lock(self.loop);
  // PipeWire closes the copy it is given when the connection ends, or fails.
  const int fd = ::fcntl(Remote.get(), F_DUPFD_CLOEXEC, 3);
  if (fd >= 0) self.core = pw_context_connect_fd(self.context, fd, nullptr, 0);
  bool connected = false;
  if (self.core) {
    pw_core_add_listener(self.core, &self.coreListener, &self.coreEvents, &self);
    self.stream = pw_stream_new(self.core, "Pictaro",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                  "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  }
  if (self.stream) {
    pw_stream_add_listener(self.stream, &self.streamListener, &self.streamEvents, &self);
    // Raw frames of 32 bits a pixel, of any size and rate the compositor sends.
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_pod_frame object{};
    spa_pod_frame choice{};
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_prop(&builder, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(&builder, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(&builder, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(&builder, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
    for (const std::uint32_t format :
         {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
          SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA})
      spa_pod_builder_id(&builder, format);
    spa_pod_builder_pop(&builder, &choice);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_size, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_rectangle(&builder, 1920, 1080);
    spa_pod_builder_rectangle(&builder, 1, 1);
    spa_pod_builder_rectangle(&builder, 16384, 16384);
    spa_pod_builder_pop(&builder, &choice);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_framerate, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_fraction(&builder, 30, 1);
    spa_pod_builder_fraction(&builder, 0, 1);
    spa_pod_builder_fraction(&builder, 1000, 1);
    spa_pod_builder_pop(&builder, &choice);
    const spa_pod* params[1] = {
        static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object))};
    connected = pw_stream_connect(self.stream, PW_DIRECTION_INPUT, Node,
                                  static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                               PW_STREAM_FLAG_MAP_BUFFERS),
                                  params, 1) == 0;
  }
  pw_thread_loop_unlock(self.loop);
  if (!connected) throw std::runtime_error("The screen cast's PipeWire stream cannot be read");
}

// The thread stops first: no callback runs while the stream goes.
PipeWireStream::~PipeWireStream() = default;

bool PipeWireStream::WaitFirstFrame(int Milliseconds) {
  Impl& self = *FImpl;
  std::unique_lock guard(self.lock);
  self.arrived.wait_for(guard, std::chrono::milliseconds(Milliseconds),
                        [&self] { return self.any || self.ended; });
  return self.any;
}

PipeWireStream::Frame PipeWireStream::Take() {
  Impl& self = *FImpl;
  {
    std::lock_guard guard(self.lock);
    if (self.fresh) {
      std::swap(self.newest, self.reading);
      self.fresh = false;
    }
  }
  const Slot& slot = self.frames[self.reading];
  if (slot.pixels.empty()) return {};
  return {slot.pixels.data(), slot.width, slot.height, static_cast<std::size_t>(slot.width) * 4};
}

bool PipeWireStream::Ended() const {
  std::lock_guard guard(FImpl->lock);
  return FImpl->ended;
}

std::string PipeWireStream::Error() const {
  std::lock_guard guard(FImpl->lock);
  return FImpl->error;
}

}  // namespace pictaro::platform
