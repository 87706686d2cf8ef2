#!/usr/bin/env python3
"""What the chat tour asks of its screenshots and of the dev server's
answers:

  chat-tour.py png W H R G B OUT       writes a plain W x H picture of one colour
  chat-tour.py id                      the server id of the message a
                                       POST /messages answer on standard input stored
  chat-tour.py has TEXT                 exit 0 when the server's message list on
                                       standard input holds a message whose text holds TEXT
  chat-tour.py removed TEXT            exit 0 when the server's message list on
                                       standard input holds TEXT in a removed message
  chat-tour.py kinds TYPE...           prints the server ids of the messages of
                                       those content types in the list
  chat-tour.py differs A B X Y W H     exit 0 when the two screenshots differ
                                       inside that rectangle"""
import importlib.util
import json
import os
import struct
import sys
import zlib


def _load(name, file):
    source = importlib.util.spec_from_file_location(
        name, os.path.join(os.path.dirname(__file__), file))
    module = importlib.util.module_from_spec(source)
    source.loader.exec_module(module)
    return module


# The readers' file names are no module names.
rows = _load('rows', 'chat-list-rows.py')
send_rows = _load('send_rows', 'chat-send-rows.py')


def write_png(width, height, colour, path):
    line = b'\0' + bytes(colour) * width
    chunk = lambda kind, body: (struct.pack('>I', len(body)) + kind + body +
                                struct.pack('>I', zlib.crc32(kind + body)))
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' +
                  chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                  chunk(b'IDAT', zlib.compress(line * height)) + chunk(b'IEND', b''))


def holding(messages, text):
    return [m for m in messages if any(text in t for t in send_rows.texts(m.get('body')))]


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'png':
        width, height, r, g, b = (int(a) for a in args[:5])
        write_png(width, height, (r, g, b), args[5])
        return 0
    if command == 'differs':
        first, second = rows.Shot(args[0]), rows.Shot(args[1])
        x, y, w, h = (int(a) for a in args[2:6])
        return 0 if first.crop(x, y, w, h) != second.crop(x, y, w, h) else 1
    answer = json.load(sys.stdin)
    if command == 'id':
        print(answer['userMessageId'])
        return 0
    messages = answer.get('messages', [])
    if command == 'has':
        return 0 if holding(messages, args[0]) else 1
    if command == 'removed':
        return 0 if any(m.get('removed') for m in holding(messages, args[0])) else 1
    if command == 'kinds':
        wanted = {int(a) for a in args}
        print(*[m['serverId'] for m in messages
                if m.get('contentType') in wanted and not m.get('removed')])
        return 0
    return 2


if __name__ == '__main__':
    sys.exit(main())
