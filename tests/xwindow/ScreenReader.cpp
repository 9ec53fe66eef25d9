/*
 * Takes a screenshot of an X display without linking against the X library. The first call loads
 * the library and looks up the needed functions, and later calls reuse them. Each read then opens
 * its own connection, fetches the root window and converts its pixels one by one into a QImage.
 */
#include "ScreenReader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

#include <dlfcn.h>

namespace {

/** The few calls of the X library that reading the screen takes, found at run time. */
struct Xlib {
  decltype(&::XOpenDisplay) openDisplay = nullptr;
  decltype(&::XCloseDisplay) closeDisplay = nullptr;
  decltype(&::XGetImage) getImage = nullptr;
  decltype(&::XDefaultScreen) defaultScreen = nullptr;
  decltype(&::XRootWindow) rootWindow = nullptr;
  decltype(&::XDisplayWidth) displayWidth = nullptr;
  decltype(&::XDisplayHeight) displayHeight = nullptr;
  std::string error;
};

// Sets `function` to null when the name is missing, but keeps an earlier message, so `error` names
// the first failure.
template <typename F>
void Find(void* library, const char* name, F& function, std::string& error)
{
  function = reinterpret_cast<F>(::dlsym(library, name));
  if (!function && error.empty())
    error = std::string("dlsym ") + name + ": not found";
}

const Xlib& Library()
{
  // Initialised once, so a failed load is remembered too and each later call gets the same error.
  // The handle is not closed, which keeps the pointers valid.
  static const Xlib xlib = [] {
    Xlib x;
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      x.error = std::string("dlopen libX11.so.6: ") + (why ? why : "failed");
      return x;
    }
    Find(library, "XOpenDisplay", x.openDisplay, x.error);
    Find(library, "XCloseDisplay", x.closeDisplay, x.error);
    Find(library, "XGetImage", x.getImage, x.error);
    Find(library, "XDefaultScreen", x.defaultScreen, x.error);
    Find(library, "XRootWindow", x.rootWindow, x.error);
    Find(library, "XDisplayWidth", x.displayWidth, x.error);
    Find(library, "XDisplayHeight", x.displayHeight, x.error);
    return x;
  }();
  return xlib;
}

/** The 8-bit value of the channel that `mask` selects in `pixel`. */
int Channel(unsigned long pixel, unsigned long mask)
{
  if (mask == 0)
    return 0;
  // Shifts the channel down to bit 0 and stretches its range to 0..255. With mask 0xf800 the shift
  // is 11 and max is 31, so a channel value of 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

} // namespace

QImage ReadScreen(const std::string& display, std::string* error)
{
  const Xlib& x = Library();
  if (!x.error.empty()) {
    *error = x.error;
    return {};
  }
  Display* connection = x.openDisplay(display.c_str());
  if (!connection) {
    *error = "XOpenDisplay " + display + ": cannot connect";
    return {};
  }
  const int screen = x.defaultScreen(connection);
  const int width = x.displayWidth(connection, screen);
  const int height = x.displayHeight(connection, screen);
  XImage* shot = x.getImage(connection, x.rootWindow(connection, screen), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  QImage image;
  if (!shot) {
    *error = "XGetImage of the root window failed";
  } else {
    image = QImage(width, height, QImage::Format_RGB32);
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column) {
        // Goes through the image's own function table, as the XGetPixel macro does, so no further
        // symbol has to be looked up.
        const unsigned long pixel = shot->f.get_pixel(shot, column, row);
        image.setPixel(
            column, row,
            qRgb(Channel(pixel, shot->red_mask), Channel(pixel, shot->green_mask), Channel(pixel, shot->blue_mask)));
      }
    shot->f.destroy_image(shot);
  }
  x.closeDisplay(connection);
  return image;
}
