#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

/**
 * A subscription to something's events: it ends when it goes (or at End()), so that an observer is
 * never called after its owner is gone. Either side may go first: ending a subscription whose
 * source has gone does nothing. Moved, it keeps the subscription; copied, never.
 */
class Subscription {
public:
  Subscription() = default;
  explicit Subscription(std::function<void()> end) : m_end(std::move(end)) {}
  ~Subscription() { End(); }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept : m_end(std::exchange(other.m_end, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept
  {
    if (this != &other) {
      End();
      m_end = std::exchange(other.m_end, nullptr);
    }
    return *this;
  }

  /** Ends it now: the observer is not called again. */
  void End()
  {
    if (std::function<void()> end = std::exchange(m_end, nullptr))
      end();
  }

  /** Whether it still runs (it came from a source and has not been ended here). */
  bool Active() const { return static_cast<bool>(m_end); }

private:
  std::function<void()> m_end;
};

/**
 * The observers of one kind of event, on one thread: Add gives each its subscription, Raise calls
 * those still subscribed in the order they came. An observer may end any subscription, or add one,
 * while it is being called: one ended meanwhile is not called, one added meanwhile is called from
 * the next event on.
 */
template <typename... Args>
class Subscribers {
public:
  Subscribers() = default;
  Subscribers(const Subscribers&) = delete;
  Subscribers& operator=(const Subscribers&) = delete;

  [[nodiscard]] Subscription Add(std::function<void(Args...)> observer)
  {
    const std::uint64_t id = m_nextId++;
    m_entries->push_back(Entry{id, std::move(observer)});
    return Subscription([weak = std::weak_ptr<std::vector<Entry>>(m_entries), id] {
      if (const std::shared_ptr<std::vector<Entry>> entries = weak.lock())
        std::erase_if(*entries, [id](const Entry& entry) { return entry.id == id; });
    });
  }

  void Raise(const Args&... args) const
  {
    // The list as it stands now: entries ended meanwhile are skipped, added ones wait.
    std::vector<std::uint64_t> ids;
    ids.reserve(m_entries->size());
    for (const Entry& entry : *m_entries)
      ids.push_back(entry.id);
    const std::shared_ptr<std::vector<Entry>> entries = m_entries; // lives through the calls
    for (const std::uint64_t id : ids) {
      const auto it =
          std::find_if(entries->begin(), entries->end(), [id](const Entry& entry) { return entry.id == id; });
      if (it == entries->end())
        continue;
      const std::function<void(Args...)> observer = it->observer; // may end its own subscription
      observer(args...);
    }
  }

  std::size_t Count() const { return m_entries->size(); }

private:
  struct Entry {
    std::uint64_t id;
    std::function<void(Args...)> observer;
  };

  std::shared_ptr<std::vector<Entry>> m_entries = std::make_shared<std::vector<Entry>>();
  std::uint64_t m_nextId = 0;
};
