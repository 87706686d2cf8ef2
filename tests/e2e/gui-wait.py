#!/usr/bin/env python3
"""What the drives under Xvfb wait for, read from the screen or from the
dev server's frame log (GET /frames, on standard input):

  gui-wait.py digest SCREEN X Y W H    a digest of that part of the screen
                                       file Xvfb keeps (-fbdir)
  gui-wait.py still SCREEN X Y W H     exit 0 when that part looks the same
                                       twice 0.3 s apart, but for a text
                                       caret's blink (a few pixels)
  gui-wait.py next-index SINCE         the index after the last frame (SINCE
                                       when there is none)
  gui-wait.py read-marks               the dialogs the client marked read
                                       (5116), one a line, in order
  gui-wait.py synced                   exit 0 when the log holds the last
                                       answer of a message synchronisation
                                       (4102 with nothing beyond it)"""
import hashlib
import json
import struct
import sys
import time


def region(source, x, y, width, height):
    """The rows of that part of the screen file, as bytes each."""
    with open(source, 'rb') as screen:
        data = screen.read()
    fields = struct.unpack('>25I', data[:100])
    header_size, screen_width, screen_height = fields[0], fields[4], fields[5]
    bytes_per_line, ncolors = fields[12], fields[19]
    x, y = max(0, x), max(0, y)
    width, height = min(width, screen_width - x), min(height, screen_height - y)
    pixels = header_size + 12 * ncolors
    return [data[pixels + row * bytes_per_line + 4 * x:
                 pixels + row * bytes_per_line + 4 * (x + width)]
            for row in range(y, y + height)]


# A text caret is a line one or two pixels wide and a line of text high; its
# blink changes no more than this many pixels.
CARET_PIXELS = 80


def still(source, x, y, width, height):
    before = region(source, x, y, width, height)
    time.sleep(0.3)
    after = region(source, x, y, width, height)
    changed = 0
    for old, new in zip(before, after):
        if old != new:
            changed += sum(1 for i in range(0, len(old), 4) if old[i:i + 4] != new[i:i + 4])
            if changed > CARET_PIXELS:
                return False
    return True


def digest(source, x, y, width, height):
    with open(source, 'rb') as screen:
        data = screen.read()
    fields = struct.unpack('>25I', data[:100])
    header_size, screen_width, screen_height = fields[0], fields[4], fields[5]
    bytes_per_line, ncolors = fields[12], fields[19]
    x, y = max(0, x), max(0, y)
    width, height = min(width, screen_width - x), min(height, screen_height - y)
    pixels = header_size + 12 * ncolors
    hashed = hashlib.sha1()
    for row in range(y, y + height):
        start = pixels + row * bytes_per_line + 4 * x
        hashed.update(data[start:start + 4 * width])
    return hashed.hexdigest()


def frames():
    try:
        return json.load(sys.stdin).get('frames', [])
    except ValueError:
        return []


def main():
    command = sys.argv[1]
    if command == 'digest':
        print(digest(sys.argv[2], *(int(v) for v in sys.argv[3:7])))
        return 0
    if command == 'still':
        return 0 if still(sys.argv[2], *(int(v) for v in sys.argv[3:7])) else 1
    if command == 'next-index':
        indexes = [f.get('index', 0) for f in frames()]
        print(max(indexes) + 1 if indexes else int(sys.argv[2]))
        return 0
    if command == 'read-marks':
        for frame in frames():
            body = frame.get('body') or {}
            if (frame.get('direction') == 'in' and frame.get('command') == 5116 and
                    isinstance(body, dict)):
                print(body.get('dialogId', ''))
        return 0
    if command == 'synced':
        for frame in frames():
            body = frame.get('body') or {}
            if (frame.get('direction') == 'out' and frame.get('command') == 4102 and
                    isinstance(body, dict) and body.get('stateCode', 0) == 0 and
                    body.get('lastSynchTimeServer', 1) == 0):
                return 0
        return 1
    return 2


if __name__ == '__main__':
    sys.exit(main())
