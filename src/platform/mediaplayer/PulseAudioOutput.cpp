/*
 * Plays stereo float frames through one libpulse stream, pulling them from the source whenever the
 * server has room. Start opens the stream corked, Resume uncorks it, and Write then moves blocks
 * from the source's Take into the server's buffer, called by the server's requests, by a retry
 * timer and by Flush and Resume. Write also leaves a mark at the frame count each block ends at,
 * and Heard compares those marks with the count the server has played. Stream, counters and marks
 * are shared under the main loop's lock: the callbacks run with it held, the public orders take it
 * themselves.
 */
#include "platform/mediaplayer/PulseAudioOutput.h"

#include "system/diagnostics/ReportOnce.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr std::size_t kChannels = 2;
// 2 channels of 4 bytes make 8 bytes a frame; the server counts in bytes, the source and the marks
// in frames.
constexpr std::size_t kFrameBytes = kChannels * sizeof(float);
/**
 * What the server holds queued, and how much of it is played before it asks for more. Without a
 * latency of its own asked for, the server gives the device what is queued less two requests (here a
 * sixth of a second), so the device's own wake-ups and the requests come alike, six times a second.
 */
constexpr double kQueuedSeconds = 0.5;
constexpr double kRequestSeconds = kQueuedSeconds / 3;
/** How long a connection or a stream may take to be ready. */
constexpr pa_usec_t kWait = PA_USEC_PER_SEC;
/** The first look again for frames that were not decoded yet, and the longest wait between looks. */
constexpr pa_usec_t kFirstRetry = 2 * PA_USEC_PER_MSEC;
// Doubling from the first retry, the waits are 2, 4, 8, 16, 32 and then 40 ms.
constexpr pa_usec_t kLongestRetry = 40 * PA_USEC_PER_MSEC;
/** How often the server's timing is asked for while playing; libpulse interpolates in between. */
constexpr pa_usec_t kTimingEvery = PA_USEC_PER_SEC;

constexpr char kPart[] = "player";

// Rounds to whole frames before turning them into bytes, so the result does not split a frame:
// half a second at 44100 is 22050 frames, 176400 bytes.
std::uint32_t Bytes(double seconds, int rate)
{
  return static_cast<std::uint32_t>(std::lround(seconds * rate)) * static_cast<std::uint32_t>(kFrameBytes);
}

// Drops the caller's reference without cancelling the request, which still runs its course;
// libpulse returns null when a request could not be made.
void Unref(pa_operation* operation)
{
  if (operation != nullptr)
    pa_operation_unref(operation);
}

pa_cvolume VolumeOf(float left, float right)
{
  const ServerVolume volume = ServerVolumeOf(left, right);
  pa_cvolume channels;
  // This leaves the channel count at 0, so the count has to be set along with the values.
  pa_cvolume_init(&channels);
  channels.channels = kChannels;
  channels.values[0] = volume.left;
  channels.values[1] = volume.right;
  return channels;
}

} // namespace

// Appends to a ring whose ends do not decrease from oldest to newest; At relies on that order to
// stop at the first mark still to come.
void HeardMarks::Given(std::uint64_t end, const RenderMark& mark)
{
  if (m_count > 0 && m_entries[(m_first + m_count - 1) % kMarks].end == end) {
    // Nothing given since the last mark: this one says what holds at the same frame.
    m_entries[(m_first + m_count - 1) % kMarks].mark = mark;
    return;
  }
  // With 128 marks pending, the next free slot is the oldest one's, so that one is retired as
  // heard before its slot is written over.
  if (m_count == kMarks) {
    m_heard = m_entries[m_first].mark;
    m_first = (m_first + 1) % kMarks;
    --m_count;
  }
  m_entries[(m_first + m_count) % kMarks] = Entry{end, mark};
  ++m_count;
}

// The entries stay in the array but a count of 0 puts them out of reach. Forgetting the heard mark
// too keeps Last from telling of frames that were dropped.
void HeardMarks::Clear()
{
  m_first = 0;
  m_count = 0;
  m_heard.reset();
}

// Retires every mark whose end is reached and keeps the last. With marks at 1000, 2000 and 3000,
// At(2500) gives the one at 2000, and At(1900) after it still does. A negative count has to be
// ruled out before the cast, which would make it huge and retire everything.
std::optional<RenderMark> HeardMarks::At(std::int64_t heard)
{
  while (m_count > 0 && heard >= 0 && m_entries[m_first].end <= static_cast<std::uint64_t>(heard)) {
    m_heard = m_entries[m_first].mark;
    m_first = (m_first + 1) % kMarks;
    --m_count;
  }
  return m_heard;
}

// With 48000 frames written at 48000 a second, a latency of 250000 µs is 12000 frames: 36000 are
// heard, or 60000 when negative. The result drops below 0 when the latency exceeds what was
// written.
std::int64_t HeardFrames(std::uint64_t written, std::uint64_t latencyUsec, bool negative, int rate)
{
  const auto latency = static_cast<std::int64_t>(std::llround(
      static_cast<double>(latencyUsec) * static_cast<double>(rate) / static_cast<double>(PA_USEC_PER_SEC)));
  const auto given = static_cast<std::int64_t>(written);
  return negative ? given + latency : given - latency;
}

ServerVolume ServerVolumeOf(float left, float right)
{
  // The gains are attenuations or 0 (mute); the server's cubic scale takes them as they are.
  const auto of = [](float gain) {
    // Negative gains are muted and gains above 1 are held at 1. The scale is a cube root: 0.5
    // becomes about 0.79 of PA_VOLUME_NORM.
    return gain <= 0.0F ? PA_VOLUME_MUTED : pa_sw_volume_from_linear(std::min(static_cast<double>(gain), 1.0));
  };
  return ServerVolume{of(left), of(right)};
}

// The name has to match exactly; any other driver, or a list of several, gives false.
bool PulseAudioOutput::Wanted()
{
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver == nullptr || *driver == '\0')
    return true;
  const std::string_view name(driver);
  return name == "pulseaudio" || name == "pipewire";
}

PulseAudioOutput::PulseAudioOutput(AudioSource& source, std::function<void()> failed)
    : m_source(source), m_failedCall(std::move(failed)), m_retryUsec(kFirstRetry)
{
}

// When connecting fails halfway, the returning unique_ptr runs the destructor, which copes with a
// missing loop or context.
std::unique_ptr<PulseAudioOutput> PulseAudioOutput::Connect(AudioSource& source, std::function<void()> failed)
{
  std::unique_ptr<PulseAudioOutput> output(new PulseAudioOutput(source, std::move(failed)));
  if (!output->ConnectContext())
    return nullptr;
  return output;
}

// The wait gives up the lock while it sleeps, so the loop's thread can run the callbacks that
// signal it. Call it with the lock held, from a thread other than the loop's. While it waits,
// m_deadline is set, which StreamState reads as a sign that Start will report the failure.
template <typename Done>
bool PulseAudioOutput::WaitLocked(Done done)
{
  m_late = false;
  m_deadline = pa_context_rttime_new(m_context, pa_rtclock_now() + kWait, &PulseAudioOutput::Deadline, this);
  while (!done() && !m_late)
    pa_threaded_mainloop_wait(m_loop);
  // Freed under the lock, so the timer cannot fire into a later wait.
  if (m_deadline != nullptr) {
    pa_threaded_mainloop_get_api(m_loop)->time_free(m_deadline);
    m_deadline = nullptr;
  }
  // Asked once more, so a state that arrives together with the deadline still counts.
  return done();
}

// Until the loop's thread starts nothing else touches the context, so the lock is needed only from
// then on. Each early return leaves what was made to the destructor.
bool PulseAudioOutput::ConnectContext()
{
  m_loop = pa_threaded_mainloop_new();
  if (m_loop == nullptr)
    return false;
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "tunzel");
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "tunzel");
  pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
  m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "tunzel", properties);
  pa_proplist_free(properties);
  if (m_context == nullptr)
    return false;
  pa_context_set_state_callback(m_context, &PulseAudioOutput::ContextState, this);
  // Never a server of its own: where none runs, SDL plays.
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return false;
  if (pa_threaded_mainloop_start(m_loop) < 0)
    return false;
  pa_threaded_mainloop_lock(m_loop);
  const bool ready = WaitLocked([this] {
    const pa_context_state_t state = pa_context_get_state(m_context);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  // The wait also ends on a failed state, so readiness has to be checked on its own.
  const bool good = ready && pa_context_get_state(m_context) == PA_CONTEXT_READY;
  pa_threaded_mainloop_unlock(m_loop);
  return good;
}

// Must not run on the loop's thread, and so not from within the `failed` function when a callback
// calls it: stopping the loop waits for that thread to end.
PulseAudioOutput::~PulseAudioOutput()
{
  if (m_loop == nullptr)
    return;
  pa_threaded_mainloop_lock(m_loop);
  CloseStream();
  if (m_context != nullptr) {
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
  }
  pa_threaded_mainloop_unlock(m_loop);
  // Stopped with the lock given back, since the thread may need it to finish. After this no
  // callback runs, so the context is released without the lock; the loop goes last, because the
  // context uses its API.
  pa_threaded_mainloop_stop(m_loop);
  if (m_context != nullptr)
    pa_context_unref(m_context);
  pa_threaded_mainloop_free(m_loop);
}

bool PulseAudioOutput::StreamReady() const
{
  return m_stream != nullptr && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

// The exchange lets the first failure alone through, so the report and the call happen once.
// Callbacks come here with the lock held, Start after giving it back.
void PulseAudioOutput::Fail(const std::string& what, int error)
{
  if (m_failed.exchange(true, std::memory_order_acq_rel))
    return;
  ReportOnce(kPart, what, pa_strerror(error), "playing on through SDL");
  if (m_failedCall)
    m_failedCall();
}

void PulseAudioOutput::ContextState(pa_context* context, void* self) noexcept
{
  auto* output = static_cast<PulseAudioOutput*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  // A connection that never was ready is no failure to tell: the player simply takes SDL.
  if (state == PA_CONTEXT_READY)
    output->m_connected = true;
  else if (!PA_CONTEXT_IS_GOOD(state) && output->m_connected)
    output->Fail("the sound server's connection", pa_context_errno(context));
  // Signalled on every change, since WaitLocked looks at its condition again only when woken.
  pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseAudioOutput::StreamState(pa_stream* stream, void* self) noexcept
{
  auto* output = static_cast<PulseAudioOutput*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  // While Start waits for the stream, Start tells what went wrong.
  if (state == PA_STREAM_FAILED && output->m_deadline == nullptr)
    output->Fail("the sound server's stream", pa_context_errno(pa_stream_get_context(stream)));
  pa_threaded_mainloop_signal(output->m_loop, 0);
}

// The size offered is ignored: Write asks the stream itself, as its other callers have no size to
// pass.
void PulseAudioOutput::StreamWrite(pa_stream*, std::size_t, void* self) noexcept
{
  static_cast<PulseAudioOutput*>(self)->Write();
}

// Until Write gives more frames, Heard then takes everything written as played instead of asking
// for the latency.
void PulseAudioOutput::StreamUnderflow(pa_stream*, void* self) noexcept
{
  static_cast<PulseAudioOutput*>(self)->m_drained = true;
}

// The timer fires once for each time it is set; Write sets it again or switches it off.
void PulseAudioOutput::Retry(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) noexcept
{
  static_cast<PulseAudioOutput*>(self)->Write();
}

void PulseAudioOutput::Deadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) noexcept
{
  auto* output = static_cast<PulseAudioOutput*>(self);
  output->m_late = true;
  pa_threaded_mainloop_signal(output->m_loop, 0);
}

// Returns with a new stream still corked: no frame is taken from the source until Resume.
bool PulseAudioOutput::Start(int rate)
{
  if (Failed())
    return false;
  pa_threaded_mainloop_lock(m_loop);
  // A ready stream at the same rate is kept as it is, with its queue, marks and cork state;
  // dropping old frames is up to Flush.
  if (StreamReady() && rate == m_rate) {
    pa_threaded_mainloop_unlock(m_loop);
    return true;
  }
  CloseStream();
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rate), kChannels};
  pa_channel_map map;
  pa_channel_map_init_stereo(&map);
  m_stream = pa_stream_new(m_context, "music", &format, &map);
  if (m_stream == nullptr) {
    const int error = pa_context_errno(m_context);
    pa_threaded_mainloop_unlock(m_loop);
    ReportOnce(kPart, "pa_stream_new", pa_strerror(error));
    return false;
  }
  // Set before connecting, so that no state change is missed while Start waits.
  pa_stream_set_state_callback(m_stream, &PulseAudioOutput::StreamState, this);
  pa_stream_set_write_callback(m_stream, &PulseAudioOutput::StreamWrite, this);
  pa_stream_set_underflow_callback(m_stream, &PulseAudioOutput::StreamUnderflow, this);
  // Half a second queued, asked for in quarters; playing starts with the first block given, so that
  // a song is heard as soon as its first frames are decoded.
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = Bytes(kQueuedSeconds, rate);
  attributes.prebuf = static_cast<std::uint32_t>(AudioSource::kTakeFrames * kFrameBytes);
  // At 48000 the queue is 24000 frames and a request 8000 frames, or 64000 bytes.
  attributes.minreq = Bytes(kRequestSeconds, rate);
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  // The gains last given to SetGains, even if no stream was open then, so the first frame already
  // plays at the right level.
  const pa_cvolume volume = VolumeOf(m_left, m_right);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_START_CORKED);
  // Matches the start-corked flag: Write turns back while this is set, even if the server asks for
  // frames as soon as the stream is ready.
  m_corked = true;
  m_written = 0;
  m_drained = false;
  m_marks.Clear();
  bool ready = pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, &volume, nullptr) == 0;
  if (ready) {
    ready = WaitLocked([this] {
      const pa_stream_state_t state = pa_stream_get_state(m_stream);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    ready = ready && pa_stream_get_state(m_stream) == PA_STREAM_READY;
  }
  if (!ready) {
    // Read before closing the stream, whose calls could change the context's last error.
    const int error = pa_context_errno(m_context);
    CloseStream();
    // A lost connection ends the output for good; a stream refused or late only fails this Start,
    // and a later one may try again.
    const bool lost = !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
    pa_threaded_mainloop_unlock(m_loop);
    if (lost)
      Fail("the sound server's connection", error);
    else
      ReportOnce(kPart, "pa_stream_connect_playback", error != 0 ? pa_strerror(error) : "no answer in time");
    return false;
  }
  m_rate = rate;
  pa_threaded_mainloop_unlock(m_loop);
  return true;
}

// Does nothing more than drop the retry timer when no stream is open. The callbacks are removed
// before disconnecting, so that an intended close is not taken for a failure.
void PulseAudioOutput::CloseStream()
{
  if (m_retry != nullptr) {
    pa_threaded_mainloop_get_api(m_loop)->time_free(m_retry);
    m_retry = nullptr;
  }
  if (m_stream == nullptr)
    return;
  pa_stream_set_state_callback(m_stream, nullptr, nullptr);
  pa_stream_set_write_callback(m_stream, nullptr, nullptr);
  pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
    pa_stream_disconnect(m_stream);
  pa_stream_unref(m_stream);
  m_stream = nullptr;
  m_rate = 0;
  m_marks.Clear();
}

// The connection stays, so Start can open another stream on it.
void PulseAudioOutput::Close()
{
  if (m_loop == nullptr)
    return;
  pa_threaded_mainloop_lock(m_loop);
  CloseStream();
  pa_threaded_mainloop_unlock(m_loop);
}

// The answer comes later; until then the latency is worked out from the previous timing. Asked for
// after a flush, cork or uncork because each changes how the queue drains.
void PulseAudioOutput::RequestTiming()
{
  if (!StreamReady())
    return;
  m_timingAt = pa_rtclock_now();
  Unref(pa_stream_update_timing_info(m_stream, nullptr, nullptr));
}

// Gives blocks until the server has enough or the source runs short. While corked it returns
// before touching the timer, which Hold has switched off.
void PulseAudioOutput::Write()
{
  if (!StreamReady() || m_corked)
    return;
  std::size_t writable = pa_stream_writable_size(m_stream);
  if (writable == static_cast<std::size_t>(-1))
    return;
  bool waiting = false;
  bool gave = false;
  while (writable >= kFrameBytes) {
    std::size_t frames = std::min(writable / kFrameBytes, AudioSource::kTakeFrames);
    void* data = nullptr;
    std::size_t bytes = frames * kFrameBytes;
    if (pa_stream_begin_write(m_stream, &data, &bytes) < 0 || data == nullptr || bytes < kFrameBytes)
      break;
    // The library lends its own buffer and may make it smaller than asked for, so the frame count
    // is cut to fit.
    frames = std::min(frames, bytes / kFrameBytes);
    const AudioSource::Taken taken = m_source.Take(static_cast<float*>(data), frames);
    if (taken.frames == 0) {
      // A buffer begun but not written has to be handed back.
      pa_stream_cancel_write(m_stream);
      // The end of a song can come without a frame: it is heard with what came before it.
      m_marks.Given(m_written, taken.mark);
      waiting = taken.waiting;
      break;
    }
    pa_stream_write(m_stream, data, taken.frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
    m_written += taken.frames;
    // Marked after counting, so the mark counts as heard once the block's last frame has played.
    m_marks.Given(m_written, taken.mark);
    m_drained = false;
    gave = true;
    writable -= taken.frames * kFrameBytes;
    // A short block means the source has no more for now; `waiting` tells whether more is being
    // decoded.
    if (taken.frames < frames) {
      waiting = taken.waiting;
      break;
    }
  }
  if (gave && pa_rtclock_now() - m_timingAt >= kTimingEvery)
    RequestTiming();
  // Frames wanted that are still being decoded (a new song, a seek): looked for again soon, sooner
  // at first, never while nothing is to come.
  const pa_usec_t retry = !waiting ? PA_USEC_INVALID : pa_rtclock_now() + m_retryUsec;
  m_retryUsec = !waiting ? kFirstRetry : std::min<pa_usec_t>(m_retryUsec * 2, kLongestRetry);
  if (m_retry == nullptr && waiting)
    m_retry = pa_context_rttime_new(m_context, retry, &PulseAudioOutput::Retry, this);
  else if (m_retry != nullptr)
    pa_context_rttime_restart(m_context, m_retry, retry);
}

// The server applies the volume to frames already queued, so the change does not wait for the
// queue to play out. Like the other orders it takes the lock, so it must not be called from the
// loop's thread.
void PulseAudioOutput::SetGains(float left, float right)
{
  pa_threaded_mainloop_lock(m_loop);
  m_left = left;
  m_right = right;
  if (StreamReady()) {
    const pa_cvolume volume = VolumeOf(left, right);
    Unref(pa_context_set_sink_input_volume(m_context, pa_stream_get_index(m_stream), &volume, nullptr, nullptr));
  }
  pa_threaded_mainloop_unlock(m_loop);
}

// Write takes from the source at once, so the source has to be on the new order first; otherwise
// old frames would be queued again.
void PulseAudioOutput::Flush()
{
  pa_threaded_mainloop_lock(m_loop);
  if (StreamReady()) {
    Unref(pa_stream_flush(m_stream, nullptr, nullptr));
    // The count and the marks restart together, since each mark's end is counted from the last
    // flush.
    m_written = 0;
    m_drained = false;
    m_marks.Clear();
    RequestTiming();
    m_retryUsec = kFirstRetry;
    Write();
  }
  pa_threaded_mainloop_unlock(m_loop);
}

// Frames already queued stay in the server and play on after Resume unless Flush drops them.
void PulseAudioOutput::Hold()
{
  pa_threaded_mainloop_lock(m_loop);
  if (StreamReady() && !m_corked) {
    m_corked = true;
    Unref(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    if (m_retry != nullptr)
      pa_context_rttime_restart(m_context, m_retry, PA_USEC_INVALID);
    RequestTiming();
  }
  pa_threaded_mainloop_unlock(m_loop);
}

void PulseAudioOutput::Resume()
{
  pa_threaded_mainloop_lock(m_loop);
  if (StreamReady()) {
    if (m_corked) {
      // Cleared before Write, which would give nothing otherwise.
      m_corked = false;
      Unref(pa_stream_cork(m_stream, 0, nullptr, nullptr));
      RequestTiming();
    }
    // Whether it was held or played on into a new order: what is decoded goes now.
    m_retryUsec = kFirstRetry;
    Write();
  }
  pa_threaded_mainloop_unlock(m_loop);
}

// Falls back on the mark heard last when no stream is ready or the server's timing has not arrived
// yet. Looking retires marks, which is why they are mutable.
std::optional<RenderMark> PulseAudioOutput::Heard() const
{
  pa_threaded_mainloop_lock(m_loop);
  std::optional<RenderMark> heard = m_marks.Last();
  if (StreamReady()) {
    pa_usec_t latency = 0;
    int negative = 0;
    if (m_drained)
      heard = m_marks.At(static_cast<std::int64_t>(m_written));
    else if (pa_stream_get_latency(m_stream, &latency, &negative) == 0)
      heard = m_marks.At(HeardFrames(m_written, latency, negative != 0, m_rate));
  }
  pa_threaded_mainloop_unlock(m_loop);
  return heard;
}

} // namespace platform
