#include "platform/mediaplayer/SdlAudioOutput.h"

#include "system/diagnostics/ReportOnce.h"

#include <SDL.h>

#include <dlfcn.h>

#include <bit>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

static_assert(std::is_same_v<SDL_AudioDeviceID, std::uint32_t>);
static_assert(std::is_same_v<Uint8, std::uint8_t>);

namespace {

constexpr int kChannels = 2;
constexpr char kDummyDriver[] = "dummy";
constexpr char kDiskDriver[] = "disk";
constexpr char kPart[] = "player";
/** What the output does when the sound device cannot be had. */
constexpr char kSilently[] = "playing silently on SDL's \"dummy\" audio driver";
/** What the output does when not even the dummy driver can be had. */
constexpr char kNoSound[] = "the song is not played";
/** A buffer later than this is not made up for: the process was stopped, or the machine asleep. */
constexpr auto kMostBehind = std::chrono::seconds(1);

bool OnDriver(const char* name)
{
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver != nullptr && std::strcmp(driver, name) == 0;
}

bool OnDummyDriver() { return OnDriver(kDummyDriver); }

/**
 * Frames per buffer: the power of two nearest below a twentieth of a second (2,048 at 44.1 and
 * 48 kHz), on every driver. The callback only copies decoded frames, so a long buffer costs nothing
 * in time; it lets the process sleep between buffers. Volume, mute and balance are heard within one.
 */
Uint16 BufferFrames(int rate)
{
  const unsigned frames = std::bit_floor(static_cast<unsigned>(rate / 20));
  return static_cast<Uint16>(frames < 256 ? 256 : frames);
}

/** Takes libasound's messages and says nothing: the one line about a failure is SDL's error, ours. */
extern "C" void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) noexcept {}

/**
 * libasound writes its own lines to standard error when it finds no sound card, several for one
 * failure. SDL loads it on demand; it is loaded first here, if it exists, and told to keep quiet,
 * before SDL or its device-watching thread can get to it. It stays loaded for the program's life.
 */
void QuietenAlsa()
{
  void* library = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr)
    return; // no libasound, so nothing that could speak
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (const auto set = reinterpret_cast<SetHandler>(::dlsym(library, "snd_lib_error_set_handler")))
    set(&IgnoreAlsaMessage);
}

} // namespace

SdlAudioOutput::SdlAudioOutput(AudioSource& source) : m_source(source)
{
  static const bool quiet = (QuietenAlsa(), true);
  static_cast<void>(quiet);
  // The disk driver waits whole milliseconds of its own after each buffer, short of the buffer's
  // length; told to wait none, it leaves the waiting to the callback's pacer. Set once, before SDL
  // reads it, and only where nobody chose a wait.
  static const bool noDiskDelay = (SDL_setenv("SDL_DISKAUDIODELAY", "0", 0), true);
  static_cast<void>(noDiskDelay);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    m_initialised = true;
    return;
  }
  ReportOnce(kPart, "SDL_InitSubSystem(SDL_INIT_AUDIO)", SDL_GetError(), kSilently);
  m_initialised = InitDummyDriver();
}

SdlAudioOutput::~SdlAudioOutput()
{
  Close();
  if (m_initialised)
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::Silent() const
{
  // On the dummy driver no device is opened: the pacing thread keeps the time instead.
  return (m_device != 0 || m_paced.joinable()) && OnDummyDriver();
}

bool SdlAudioOutput::InitDummyDriver()
{
  // The hint overrides SDL_AUDIODRIVER for this one initialisation only; it is reset at once so that
  // a later initialisation reads the environment again.
  if (!SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, kDummyDriver, SDL_HINT_OVERRIDE)) {
    ReportOnce(kPart, "SDL_SetHintWithPriority(SDL_AUDIODRIVER)", SDL_GetError(), kNoSound);
    return false;
  }
  const bool initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!initialised)
    ReportOnce(kPart, "SDL_InitSubSystem(SDL_INIT_AUDIO) with the dummy driver", SDL_GetError(), kNoSound);
  // Returns whether there was a hint to reset; there was, it was set above.
  static_cast<void>(SDL_ResetHint(SDL_HINT_AUDIODRIVER));
  return initialised;
}

void SdlAudioOutput::Pacer::Start(int rate)
{
  m_start = std::chrono::steady_clock::now();
  m_frames = 0;
  m_rate = rate;
}

std::chrono::steady_clock::time_point SdlAudioOutput::Pacer::Next(std::size_t frames)
{
  using namespace std::chrono;
  const auto now = steady_clock::now();
  auto due = m_start + duration_cast<steady_clock::duration>(duration<double>(static_cast<double>(m_frames) / m_rate));
  if (now - due > kMostBehind) {
    m_start += now - due;
    due = now;
  }
  m_frames += static_cast<std::int64_t>(frames);
  return due;
}

bool SdlAudioOutput::Start(int rate)
{
  if ((m_device != 0 || m_paced.joinable()) && rate == m_rate)
    return true;
  Close();
  if (!m_initialised)
    return false;
  if (OpenDevice(rate))
    return true;
  if (OnDummyDriver()) {
    ReportOnce(kPart, "SDL_OpenAudioDevice", SDL_GetError(), kNoSound);
    return false;
  }
  ReportOnce(kPart, "SDL_OpenAudioDevice", SDL_GetError(), kSilently);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  m_initialised = InitDummyDriver();
  if (!m_initialised)
    return false;
  if (OpenDevice(rate))
    return true;
  ReportOnce(kPart, "SDL_OpenAudioDevice with the dummy driver", SDL_GetError(), kNoSound);
  return false;
}

bool SdlAudioOutput::OpenDevice(int rate)
{
  SDL_AudioSpec wanted{};
  wanted.freq = rate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = kChannels;
  wanted.samples = BufferFrames(rate);
  wanted.callback = &SdlAudioOutput::Callback;
  wanted.userdata = this;
  if (OnDummyDriver()) {
    // The dummy driver plays nothing: no device to open, only the time to keep.
    m_rate = rate;
    m_pacer.Start(rate);
    m_pacedStop = false;
    m_paced = std::thread([this, frames = std::size_t{wanted.samples}] { RunPaced(frames); });
    return true;
  }
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to the hardware's format and rate, so the buffers handed to the
  // callback are exactly what the decoder produces.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0)
    return false;
  m_device = device;
  m_rate = rate;
  m_pacedCallback = OnDriver(kDiskDriver);
  m_pacer.Start(rate);
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void SdlAudioOutput::Close()
{
  if (m_paced.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(m_pacedMutex);
      m_pacedStop = true;
    }
    m_pacedWake.notify_all();
    m_paced.join();
    m_rate = 0;
  }
  if (m_device == 0)
    return;
  SDL_CloseAudioDevice(m_device);
  m_device = 0;
  m_rate = 0;
}

void SdlAudioOutput::RunPaced(std::size_t frames) noexcept
{
  std::vector<float> buffer(frames * kChannels);
  std::unique_lock<std::mutex> lock(m_pacedMutex);
  for (;;) {
    if (m_pacedWake.wait_until(lock, m_pacer.Next(frames), [this] { return m_pacedStop; }))
      return;
    lock.unlock();
    m_source.Fill(buffer.data(), frames);
    lock.lock();
  }
}

void SdlAudioOutput::Callback(void* userdata, std::uint8_t* stream, int len) noexcept
{
  auto* self = static_cast<SdlAudioOutput*>(userdata);
  const std::size_t frames = static_cast<std::size_t>(len) / (kChannels * sizeof(float));
  if (self->m_pacedCallback)
    std::this_thread::sleep_until(self->m_pacer.Next(frames));
  self->m_source.Fill(reinterpret_cast<float*>(stream), frames);
}

} // namespace platform
