#!/usr/bin/env python3
"""Reads the conversation list out of a screenshot of the main window, for
the chat send check:

  chat-send-rows.py rows SHOT          the list's left edge, then the top of
                                       every unpinned row, on one line
  chat-send-rows.py badge SHOT LEFT TOP    exit 0 when the row has an unread badge
  chat-send-rows.py draft SHOT LEFT TOP    exit 0 when the row's summary shows
                                           the red draft mark
  chat-send-rows.py holds TEXT         exit 0 when the dev server's message
                                       list on standard input holds TEXT"""
import base64
import importlib.util
import json
import os
import sys

# The list reader shares its row finding; its file name is no module name.
_rows_source = importlib.util.spec_from_file_location(
    'rows', os.path.join(os.path.dirname(__file__), 'chat-list-rows.py'))
rows = importlib.util.module_from_spec(_rows_source)
_rows_source.loader.exec_module(rows)


def texts(value):
    """Every text inside a JSON value, texts holding JSON or base64 opened."""
    if isinstance(value, dict):
        for item in value.values():
            yield from texts(item)
    elif isinstance(value, list):
        for item in value:
            yield from texts(item)
    elif isinstance(value, str):
        yield value
        try:
            yield from texts(json.loads(value))
        except ValueError:
            pass
        try:
            yield base64.b64decode(value, validate=True).decode('utf-8')
        except ValueError:
            pass


def main():
    command = sys.argv[1]
    if command == 'holds':
        return 0 if sys.argv[2] in texts(json.load(sys.stdin)) else 1
    shot = rows.Shot(sys.argv[2])
    if command == 'rows':
        left, tops = shot.list_rows()
        if left is None:
            return 1
        print(left, *[t for t in tops if not shot.pinned(left, t)])
        return 0
    left, top = int(sys.argv[3]), int(sys.argv[4])
    if command == 'badge':
        return 0 if shot.badge(left, top) else 1
    if command == 'draft':
        red = any(r > 200 and g < 90 and b < 90
                  for x in range(left + 66, left + 240) for y in range(top + 39, top + 57)
                  for r, g, b in [shot.pixel(x, y)])
        return 0 if red else 1
    return 2


if __name__ == '__main__':
    sys.exit(main())
