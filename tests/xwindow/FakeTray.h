#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
 * A system tray on a desktop, as small as the desktop's panels have it: it owns the tray selection
 * of screen 0 and takes every icon that asks to dock into a strip of its own at the screen's top
 * right, 24 pixels an icon. It runs on a thread of its own for as long as the object lives.
 */
class FakeTray {
public:
  explicit FakeTray(const std::string& display);
  ~FakeTray();
  FakeTray(const FakeTray&) = delete;
  FakeTray& operator=(const FakeTray&) = delete;

  /** Empty when the tray runs; otherwise why not. */
  const std::string& Error() const { return m_error; }
  /** The windows docked so far, in the order they came. */
  std::vector<unsigned long> Icons() const;

private:
  void Run();

  void* m_display = nullptr; // Display*
  unsigned long m_window = 0;
  std::string m_error;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::vector<unsigned long> m_icons;
  std::thread m_thread;
};
