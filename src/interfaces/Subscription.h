#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

/**
 * What an observer holds while it observes: the observer is called until its subscription goes
 * (destroyed, moved over or Ended). A subscription that outlives what it observes ends harmlessly.
 * Used on the thread of what it observes.
 */
class [[nodiscard]] Subscription {
public:
  Subscription() = default;
  explicit Subscription(std::function<void()> end) : m_end(std::move(end)) {}
  ~Subscription() { End(); }
  Subscription(Subscription&& other) noexcept : m_end(std::exchange(other.m_end, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept
  {
    if (this != &other) {
      End();
      m_end = std::exchange(other.m_end, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  /** Ends the subscription now: the observer is not called again. */
  void End()
  {
    if (auto end = std::exchange(m_end, nullptr))
      end();
  }

private:
  std::function<void()> m_end;
};

/**
 * A list of observers, each called with `Args` by Notify until its subscription ends. An observer
 * may subscribe others or end subscriptions (its own too) while it is being called: one that ends
 * is not called again, one that subscribes is called from the next Notify on.
 */
template <typename... Args>
class Observers {
public:
  using Observer = std::function<void(Args...)>;

  Observers() = default;
  Observers(const Observers&) = delete;
  Observers& operator=(const Observers&) = delete;

  Subscription Subscribe(Observer observer)
  {
    const std::uint64_t id = m_list->nextId++;
    m_list->entries.push_back({id, std::move(observer)});
    return Subscription([list = std::weak_ptr<List>(m_list), id] {
      if (auto alive = list.lock())
        for (Entry& entry : alive->entries)
          if (entry.id == id)
            entry.observer = nullptr;
    });
  }

  /** Calls every observer subscribed now, in the order they subscribed. */
  void Notify(Args... args)
  {
    const std::shared_ptr<List> list = m_list; // kept for the call, should an observer end the list's owner
    const std::uint64_t last = list->nextId;
    ++list->notifying;
    for (std::size_t i = 0; i < list->entries.size() && list->entries[i].id < last; ++i)
      if (list->entries[i].observer) {
        const Observer observer = list->entries[i].observer; // a copy: the list may grow meanwhile
        observer(args...);
      }
    if (--list->notifying == 0)
      std::erase_if(list->entries, [](const Entry& entry) { return !entry.observer; });
  }

  bool Empty() const
  {
    return std::ranges::all_of(m_list->entries, [](const Entry& entry) { return !entry.observer; });
  }

private:
  struct Entry {
    std::uint64_t id;
    Observer observer; // empty once its subscription ended
  };
  struct List {
    std::vector<Entry> entries;
    std::uint64_t nextId = 0;
    int notifying = 0;
  };
  std::shared_ptr<List> m_list = std::make_shared<List>();
};

} // namespace platform
