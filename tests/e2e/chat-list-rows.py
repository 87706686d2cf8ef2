#!/usr/bin/env python3
"""Reads the conversation list's rows out of three screenshots of the main
window (before, after a first and after a second new message) and checks
that each message brought its conversation to the first unpinned row with
an unread badge, the second pushing the first one row down, and that the
unread count left of the list changed.

The rows are found by their dividers: 1 point of RGB (235, 235, 239) from
12 points right of the list's left edge, at the bottom of every 72-point
row. Exit status 0 when every check holds; the reasons otherwise."""
import sys
import zlib
import struct

DIVIDER = (235, 235, 239)
PINNED = (242, 242, 242)
BADGE = (242, 65, 66)


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    pos, chunks = 8, {}
    idat = b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            chunks['size'] = (width, height, depth, colour)
        elif kind == b'IDAT':
            idat += body
    width, height, depth, colour = chunks['size']
    assert depth == 8 and colour in (2, 6), (depth, colour)
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        # The screenshots are written unfiltered (xwd-to-png.py): nothing to undo.
        for i in range(stride if kind else 0):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


class Shot:
    def __init__(self, path):
        self.width, self.height, self.channels, self.rows = read_png(path)

    def pixel(self, x, y):
        i = x * self.channels
        return tuple(self.rows[y][i:i + 3])

    def crop(self, x, y, w, h):
        return b''.join(self.rows[yy][x * self.channels:(x + w) * self.channels]
                        for yy in range(y, y + h))

    def list_rows(self):
        """The list's left edge and the top of each row, from the dividers."""
        found = {}
        # 200 divider pixels in a row, found by the bytes' own search; a match
        # must start on a pixel's first channel (alpha left out).
        run = bytes(DIVIDER) * 200
        for y in range(self.height):
            row, at = self.rows[y], 0
            if self.channels == 4:
                row = bytearray(3 * self.width)
                for channel in range(3):
                    row[channel::3] = self.rows[y][channel::4]
            while True:
                at = row.find(run, at)
                if at < 0 or at % self.channels == 0:
                    break
                at += 1
            if at >= 0:
                found.setdefault(at // self.channels - 12, []).append(y - 71)
        if not found:
            return None, []
        left = max(found, key=lambda k: len(found[k]))
        return left, sorted(found[left])

    def name(self, left, top):
        return self.crop(left + 66, top + 14, 90, 20)

    def badge(self, left, top):
        return any(self.pixel(x, y) == BADGE
                   for x in range(left + 36, left + 72) for y in range(top + 2, top + 26))

    def pinned(self, left, top):
        return self.pixel(left + 200, top + 66) == PINNED


def main():
    before, first, second = (Shot(p) for p in sys.argv[1:4])
    problems = []
    left, tops = before.list_rows()
    if left is None or len(tops) < 2:
        print('no conversation rows found before the messages')
        return 1
    print(f'list at x {left}, {len(tops)} rows on screen')
    l1, t1 = first.list_rows()
    l2, t2 = second.list_rows()
    if l1 != left or l2 != left:
        print('the list moved')
        return 1
    unpinned1 = next(i for i, t in enumerate(t1) if not first.pinned(left, t))
    unpinned2 = next(i for i, t in enumerate(t2) if not second.pinned(left, t))
    if unpinned1 != unpinned2:
        problems.append('the pinned rows changed')
    top1, top2 = t1[unpinned1], t2[unpinned2]
    nxt2 = t2[unpinned2 + 1]
    if not first.badge(left, top1):
        problems.append('no badge on the first message\'s row')
    if not second.badge(left, top2) or not second.badge(left, nxt2):
        problems.append('the two rows of the messages do not both carry a badge')
    if second.name(left, nxt2) != first.name(left, top1):
        problems.append('the first message\'s row is not one below the second\'s')
    if second.name(left, top2) == first.name(left, top1):
        problems.append('the second message did not bring its own row to the top')
    if before.crop(0, 0, left, before.height) == second.crop(0, 0, left, second.height):
        problems.append('nothing left of the list changed (the unread badges)')
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
