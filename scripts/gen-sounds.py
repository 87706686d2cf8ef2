#!/usr/bin/env python3
"""Writes the application's three new-message sounds as short WAV files.

    gen-sounds.py <folder>

message0.wav (normal), message1.wav and message2.wav (the two higher
priorities): soft sine tones with a short fade in and out, mono, 16-bit,
22050 Hz, each under a third of a second. Our own, made from numbers alone.
"""
import math
import os
import struct
import sys
import wave

RATE = 22050

# (frequency in Hz, seconds) per note; a rest is frequency 0.
SOUNDS = {
    "message0.wav": [(880.0, 0.12)],
    "message1.wav": [(660.0, 0.09), (0.0, 0.03), (990.0, 0.11)],
    "message2.wav": [(990.0, 0.07), (0.0, 0.02), (990.0, 0.07), (0.0, 0.02), (1320.0, 0.1)],
}


def samples(notes):
    out = []
    for frequency, seconds in notes:
        count = int(RATE * seconds)
        fade = max(1, int(RATE * 0.01))
        for i in range(count):
            if frequency == 0.0:
                out.append(0)
                continue
            envelope = min(1.0, i / fade, (count - 1 - i) / fade)
            value = 0.35 * envelope * math.sin(2.0 * math.pi * frequency * i / RATE)
            out.append(int(value * 32767))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen-sounds.py <folder>")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, notes in SOUNDS.items():
        data = samples(notes)
        path = os.path.join(folder, name)
        with wave.open(path + ".tmp", "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(struct.pack("<%dh" % len(data), *data))
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
