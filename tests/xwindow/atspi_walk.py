"""What the accessibility tests share: waiting for a condition, and walking the AT-SPI tree."""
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
