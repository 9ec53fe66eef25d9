"""What the accessibility tests share: waiting for a condition, walking the AT-SPI tree, and a home
for tunzel."""
import os
import time

TIMEOUT = 60.0


def wait_until(test, timeout=TIMEOUT):
    """Asks `test` ten times a second until it answers something true; that answer, or None."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = test()
        if result:
            return result
        time.sleep(0.1)
    return None


def children(obj):
    return [obj.getChildAtIndex(i) for i in range(obj.childCount)]


def descendants(obj):
    for child in children(obj):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def tunzel_home(home):
    """Makes `home` a user's folder for tunzel with three songs in its remembered folder; returns the
    environment that runs tunzel there (no leak report, no sound card)."""
    music = os.path.join(home, "music")
    os.makedirs(music)
    os.makedirs(os.path.join(home, "config", "tunzel"))
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    for song in ("abba.mp3", "cher.mp3", "queen.mp3"):
        open(os.path.join(music, song), "wb").close()
    with open(os.path.join(home, "config", "tunzel", "tunzel.ini"), "w") as ini:
        ini.write("[directory]\ncurrent=%s\n" % music)
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=runtime,
                XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
                SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0")
