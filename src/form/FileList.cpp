#include "form/FileList.h"

#include "system/files/NativeName.h"
#include "text/NameOrder.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>

namespace {

/** Whether the name of `length` bytes ends in one of `extensions`, ASCII letters in any case. */
bool EndsInOneOf(const char* name, std::size_t length, const std::vector<std::string>& extensions)
{
  return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
    return length >= extension.size() &&
           strncasecmp(name + length - extension.size(), extension.data(), extension.size()) == 0;
  });
}

/**
 * NameOrderKey of a name all of ASCII, one unit at a time: its letters case-folded (for ASCII,
 * lowered), its dots before every other character. So an ASCII name is its own key, read through this.
 */
constexpr std::array<char16_t, 128> kAsciiKey = [] {
  std::array<char16_t, 128> key{};
  for (std::size_t c = 0; c < key.size(); ++c)
    key[c] = static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  key['.'] = 1;
  return key;
}();

constexpr qsizetype kBlockUnits = qsizetype{64} * 1024; // UTF-16 units a block of names holds
constexpr int kStopEvery = 4096;                        // entries of the directory read between two looks at `stop`

/**
 * Where one name lies in the blocks: its text, NUL-terminated; for a name not all ASCII, then its
 * key's length in one unit and its key. `prefix` is the key's first four units, each at most 0x80
 * and none after the first that is (0 past the key's end), as bytes: a key that sorts before another
 * never has the greater prefix, so most comparisons end there without reading the blocks.
 */
struct Name {
  std::uint32_t prefix;
  std::uint32_t block;
  std::uint16_t offset; // units from the block's start
  std::uint8_t length;  // units of the name (a name on disk has at most 255 bytes)
  bool ascii;           // the name is its own key, read through kAsciiKey
};

/** The prefix of Name of the key's units from `from` on. */
std::uint32_t Prefix(const char16_t* key, std::size_t length, bool ascii, std::size_t from = 0)
{
  std::uint32_t prefix = 0;
  for (std::size_t i = from; i < from + 4; ++i) {
    char16_t unit = 0;
    if (i < length)
      unit = ascii ? kAsciiKey[key[i]] : std::min<char16_t>(key[i], 0x80);
    prefix = prefix << 8 | unit;
    if (unit == 0x80) {
      prefix <<= 8 * (from + 3 - i);
      break;
    }
  }
  return prefix;
}

bool HasClampedUnit(std::uint32_t prefix)
{
  for (int shift = 0; shift < 32; shift += 8)
    if ((prefix >> shift & 0xFF) == 0x80)
      return true;
  return false;
}

/** The names of one read, each decoded once into blocks of UTF-16 that the listed QStrings share. */
class NameBlocks {
public:
  /** Adds the name of `length` bytes (at most 255) as the disk holds it. */
  void Add(const char* bytes, std::size_t length)
  {
    bool ascii = true;
    for (std::size_t i = 0; i < length; ++i)
      ascii = ascii && static_cast<unsigned char>(bytes[i]) < 0x80;
    if (ascii) {
      char16_t* out = Room(static_cast<qsizetype>(length) + 1);
      for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
      out[length] = 0;
      Keep(length, true, Prefix(out, length, true), static_cast<qsizetype>(length) + 1);
      return;
    }
    const QString name = platform::FileNameFromNative(QByteArrayView(bytes, static_cast<qsizetype>(length)));
    const QString key = NameOrderKey(platform::ShownFileName(name));
    const qsizetype keyLength = std::min<qsizetype>(key.size(), 0xFFFF);
    const qsizetype units = name.size() + 2 + keyLength;
    char16_t* out = Room(units);
    std::copy_n(name.utf16(), name.size(), out);
    out[name.size()] = 0;
    out[name.size() + 1] = static_cast<char16_t>(keyLength);
    char16_t* keyOut = out + name.size() + 2;
    std::copy_n(key.utf16(), keyLength, keyOut);
    Keep(static_cast<std::size_t>(name.size()), false, Prefix(keyOut, static_cast<std::size_t>(keyLength), false),
         units);
  }

  /** Sorts the names: by NameOrderKey, then names equal but for case by their bytes on disk. */
  void Sort() { SortRun(m_names.data(), m_names.data() + m_names.size(), 0); }

  /** The names in their order, each a QString sharing its block. */
  QStringList TakeList(const std::stop_token& stop)
  {
    QStringList list;
    list.reserve(static_cast<qsizetype>(m_names.size()));
    for (std::size_t i = 0; i < m_names.size(); ++i) {
      if (i % kStopEvery == 0 && stop.stop_requested())
        return {};
      const Name& name = m_names[i];
      QStringPrivate& data = m_blocks[name.block].data_ptr();
      data.d_ptr()->ref();
      list.append(QString(QStringPrivate(data.d_ptr(), data.data() + name.offset, name.length)));
    }
    std::vector<Name>().swap(m_names);
    return list;
  }

private:
  char16_t* Room(qsizetype units)
  {
    if (m_blocks.empty() || m_used + units > kBlockUnits) {
      m_blocks.emplace_back(kBlockUnits, Qt::Uninitialized);
      m_bases.push_back(reinterpret_cast<char16_t*>(m_blocks.back().data()));
      m_used = 0;
    }
    return m_bases.back() + m_used;
  }

  void Keep(std::size_t length, bool ascii, std::uint32_t prefix, qsizetype units)
  {
    m_names.push_back({prefix, static_cast<std::uint32_t>(m_blocks.size() - 1), static_cast<std::uint16_t>(m_used),
                       static_cast<std::uint8_t>(length), ascii});
    m_used += units;
  }

  const char16_t* Text(const Name& name) const { return m_bases[name.block] + name.offset; }

  /** The key of `name` and its length in units. */
  std::pair<const char16_t*, std::size_t> Key(const Name& name) const
  {
    const char16_t* text = Text(name);
    if (name.ascii)
      return {text, name.length};
    return {text + name.length + 2, text[name.length + 1]};
  }

  /**
   * Sorts the names of [first, last), whose keys have the same first `depth` units, four units at a
   * time: by the prefix of the next four, then each run of one prefix by the four after it. Each
   * round reads every name of a run once, in place, where comparing whole keys would read two names
   * at every comparison.
   */
  void SortRun(Name* first, Name* last, std::size_t depth)
  {
    if (last - first < 2)
      return;
    if (last - first <= 16) {
      std::sort(first, last, [this, depth](const Name& a, const Name& b) { return Less(a, b, depth); });
      return;
    }
    if (depth > 0)
      for (Name* name = first; name != last; ++name) {
        const auto [key, length] = Key(*name);
        name->prefix = Prefix(key, length, name->ascii, depth);
      }
    std::sort(first, last, [](const Name& a, const Name& b) { return a.prefix < b.prefix; });
    for (Name* run = first; run != last;) {
      Name* end = run + 1;
      while (end != last && end->prefix == run->prefix)
        ++end;
      if (end - run > 1) {
        if (HasClampedUnit(run->prefix))
          std::sort(run, end, [this, depth](const Name& a, const Name& b) { return Less(a, b, depth); });
        else if ((run->prefix & 0xFF) == 0) // every key of the run ends here: all the same key
          std::sort(run, end, [this](const Name& a, const Name& b) { return NativeBytes(a) < NativeBytes(b); });
        else
          SortRun(run, end, depth + 4);
      }
      run = end;
    }
  }

  /** Whether `a` sorts before `b`, whose keys have the same first `from` units. */
  bool Less(const Name& a, const Name& b, std::size_t from) const
  {
    const auto [ka, la] = Key(a);
    const auto [kb, lb] = Key(b);
    const std::size_t common = std::min(la, lb);
    std::size_t i = std::min(from, common);
    if (a.ascii && b.ascii) {
      // Four units at a time while the texts are the same as they stand.
      for (; i + 4 <= common; i += 4) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, ka + i, sizeof x);
        std::memcpy(&y, kb + i, sizeof y);
        if (x != y)
          break;
      }
      for (; i < common; ++i)
        if (const char16_t x = kAsciiKey[ka[i]], y = kAsciiKey[kb[i]]; x != y)
          return x < y;
    } else {
      for (; i < common; ++i) {
        const char16_t x = a.ascii ? kAsciiKey[ka[i]] : ka[i];
        const char16_t y = b.ascii ? kAsciiKey[kb[i]] : kb[i];
        if (x != y)
          return x < y;
      }
    }
    if (la != lb)
      return la < lb;
    // The same key: names equal but for case, in the order of their bytes, the same at every read.
    return NativeBytes(a) < NativeBytes(b);
  }

  std::string NativeBytes(const Name& name) const
  {
    const char16_t* text = Text(name);
    if (name.ascii)
      return std::string(text, text + name.length);
    return platform::NativeFileName(QString(reinterpret_cast<const QChar*>(text), name.length)).toStdString();
  }

  std::vector<QString> m_blocks;
  std::vector<char16_t*> m_bases;
  qsizetype m_used = 0;
  std::vector<Name> m_names;
};

} // namespace

QStringList ReadSongNames(const QString& directory, const QStringList& extensions, const std::stop_token& stop)
{
  std::vector<std::string> endings;
  for (const QString& extension : extensions)
    endings.push_back(extension.toStdString());

  const QByteArray native = platform::NativeFileName(directory);
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(native.constData()), &::closedir);
  if (!listing)
    return {};

  NameBlocks names;
  const int dirFd = ::dirfd(listing.get());
  int sinceLook = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (++sinceLook == kStopEvery) {
      sinceLook = 0;
      if (stop.stop_requested())
        return {};
    }
    const std::size_t length = std::strlen(entry->d_name);
    if (!EndsInOneOf(entry->d_name, length, endings))
      continue;
    bool isFile = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // A link counts as what it points to; a dangling one is no file.
      struct stat st {};
      isFile = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (isFile)
      names.Add(entry->d_name, length);
  }
  listing.reset();
  if (stop.stop_requested())
    return {};
  names.Sort();
  return names.TakeList(stop);
}

void PostedReads::Start(Read read, HandOver handOver)
{
  m_task.Cancel();
  m_pending = {std::move(handOver), read(std::stop_token())};
  m_task = m_loop.Post([this] { Finish(); });
}

bool PostedReads::Finish()
{
  if (!m_pending)
    return false;
  auto [handOver, names] = std::move(*m_pending);
  m_pending.reset();
  m_task.Cancel();
  handOver(std::move(names));
  return true;
}

/**
 * One read on its thread. The thread sets `names` (under `mutex`) and `finished`; `handOver` and
 * `stopped` belong to the loop's thread.
 */
struct ThreadedReads::Job {
  std::jthread thread;
  std::atomic<bool> finished{false};
  std::mutex mutex;
  std::optional<QStringList> names;
  HandOver handOver;
  bool stopped = false;

  /** Hands the names over, once, if they are there and the read still counts. */
  bool Deliver()
  {
    std::optional<QStringList> taken;
    {
      std::lock_guard lock(mutex);
      taken.swap(names);
    }
    if (!taken || stopped || !handOver)
      return false;
    HandOver once = std::move(handOver);
    handOver = nullptr;
    once(std::move(*taken));
    return true;
  }
};

ThreadedReads::~ThreadedReads()
{
  for (const std::shared_ptr<Job>& job : m_jobs)
    job->thread.request_stop();
  for (const std::shared_ptr<Job>& job : m_jobs)
    if (job->thread.joinable())
      job->thread.join();
  // m_posts drops what the threads posted and the loop has not run yet.
}

void ThreadedReads::Start(Read read, HandOver handOver)
{
  std::erase_if(m_jobs, [](const std::shared_ptr<Job>& job) {
    if (!job->finished.load())
      return false;
    job->thread.join();
    return true;
  });
  for (const std::shared_ptr<Job>& job : m_jobs) {
    job->stopped = true;
    job->thread.request_stop();
  }
  auto job = std::make_shared<Job>();
  job->handOver = std::move(handOver);
  std::weak_ptr<Job> weak = job;
  job->thread = std::jthread([this, weak, read = std::move(read)](const std::stop_token& stop) mutable {
    QStringList names = read(stop);
    const std::shared_ptr<Job> self = weak.lock();
    if (self && !stop.stop_requested()) {
      {
        std::lock_guard lock(self->mutex);
        self->names = std::move(names);
      }
      m_posts.Post([weak] {
        if (const std::shared_ptr<Job> current = weak.lock())
          current->Deliver();
      });
    }
    if (self)
      self->finished.store(true);
  });
  m_jobs.push_back(std::move(job));
}

bool ThreadedReads::Finish() { return !m_jobs.empty() && m_jobs.back()->Deliver(); }

FileList::~FileList()
{
  m_reads.reset(); // joins a read in flight before the list it would hand over to goes
}

void FileList::SetPath(const QString& directory)
{
  m_path = directory.isEmpty() ? QString() : QDir::cleanPath(QDir(directory).absolutePath());
  Refresh();
}

void FileList::Refresh()
{
  // A read in flight is overtaken: this one's entries are the newer.
  if (m_reading)
    ++m_generation;
  // The old list goes before the new one is read, so that a large directory is never held twice;
  // nobody reads the list meanwhile (Changed comes after). What the reading freed is handed back to
  // the system, lest repeated reads keep the high-water mark of each.
  m_entries = QStringList();
  m_index = -1;
  if (!m_path.isEmpty())
    m_entries = ReadDirectory(m_path);
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
  Changed();
  if (m_reading) {
    m_reading = false;
    std::vector<std::function<void()>> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const std::function<void()>& done : waiting)
      if (done)
        done();
  }
}

void FileList::Load(const QString& directory, std::function<void()> done)
{
  m_readPath = directory.isEmpty() ? QString() : QDir::cleanPath(QDir(directory).absolutePath());
  m_waiting.push_back(std::move(done));
  StartRead();
}

void FileList::Reload(std::function<void()> done)
{
  if (!m_reading)
    m_readPath = m_path;
  m_waiting.push_back(std::move(done));
  StartRead();
}

void FileList::StartRead()
{
  m_reading = true;
  const unsigned generation = ++m_generation;
  const QString path = m_readPath;
  if (!m_reads) {
    // No runner: read at once, as SetPath does.
    TakeOver(path, path.isEmpty() ? QStringList() : ReadDirectory(path));
    return;
  }
  m_reads->Start(
      [path, extensions = m_extensions](const std::stop_token& stop) {
        return path.isEmpty() ? QStringList() : ReadSongNames(path, extensions, stop);
      },
      [this, generation, path](QStringList names) {
        if (generation == m_generation)
          TakeOver(path, std::move(names));
      });
}

void FileList::TakeOver(const QString& path, QStringList entries)
{
  m_path = path;
  m_entries = std::move(entries); // the old list goes here, in the one step
  m_index = -1;
  m_reading = false;
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
  std::vector<std::function<void()>> waiting = std::move(m_waiting);
  m_waiting.clear();
  Changed();
  for (const std::function<void()>& done : waiting)
    if (done)
      done();
}

void FileList::AwaitRead() const
{
  // The hand-over is a posted task, which a loop nested in the handler of another posted task may
  // not dispatch; so the read that has ended is also handed over from here, looked for twenty
  // times a second while the events are dispatched.
  while (m_reading && m_loop && !m_loop->Quitting()) {
    if (m_reads && m_reads->Finish())
      continue;
    m_loop->WaitForEvent(m_loop->Now() + 0.05);
  }
}

QString FileList::List(int index) const
{
  AwaitRead();
  // A copy of its own, so that a name kept for long holds no block of the list's.
  return index >= 0 && index < m_entries.size() ? QString(m_entries.at(index).constData(), m_entries.at(index).size())
                                                : QString();
}

void FileList::SetListIndex(int index)
{
  m_index = index >= 0 && index < m_entries.size() ? index : -1;
  Changed();
}

void FileList::Changed()
{
  if (onChanged)
    onChanged();
}
