#!/usr/bin/env python3
"""Makes the examples' small sound files: tones and noise, computed, nothing recorded.

    make_sounds.py [DIR]          write them under DIR (default: this script's directory)
    make_sounds.py --check DIR    exit 1 unless the files under DIR are what this makes

The files differ on purpose in what a WAV reader has to handle: 8 and 16 bits, mono and
stereo, several sample rates, and a LIST chunk with an odd size before the format chunk.
"""
import math
import os
import struct
import sys


def chunk(name, body):
    pad = b"\0" if len(body) % 2 else b""
    return name + struct.pack("<I", len(body)) + body + pad


def wav(rate, channels, bits, frames, extra_first=b""):
    """frames: list of tuples of floats in -1..1, one per channel."""
    data = bytearray()
    for frame in frames:
        for x in frame:
            x = max(-1.0, min(1.0, x))
            if bits == 8:
                data.append(int(round(x * 127)) + 128)
            else:
                data += struct.pack("<h", int(round(x * 32767)))
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits)
    body = b"WAVE" + extra_first + chunk(b"fmt ", fmt) + chunk(b"data", bytes(data))
    return b"RIFF" + struct.pack("<I", len(body)) + body


class Noise:
    """A 32-bit linear congruential generator, so the noise is the same on every machine."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def bell():
    # A struck bell: a few inharmonic partials dying away, 16-bit mono, 22050 Hz, 0.8 s.
    rate, n = 22050, 17640
    partials = [(523.25, 1.0, 3.0), (1046.5, 0.5, 4.5), (1383.0, 0.3, 6.0), (2093.0, 0.15, 8.0)]
    frames = []
    for i in range(n):
        t = i / rate
        x = sum(a * math.exp(-d * t) * math.sin(2 * math.pi * f * t) for f, a, d in partials)
        frames.append((0.45 * x,))
    return wav(rate, 1, 16, frames)


def horn():
    # A fog horn: a low buzzing tone, 8-bit mono, 11025 Hz, 1.0 s, after a LIST chunk.
    rate, n = 11025, 11025
    frames = []
    for i in range(n):
        t = i / rate
        x = sum(math.sin(2 * math.pi * 110 * k * t) / k for k in range(1, 8))
        envelope = min(1.0, t / 0.05, (1.0 - t) / 0.05)
        frames.append((0.5 * envelope * x,))
    info = chunk(b"LIST", b"INFOINAM" + struct.pack("<I", 5) + b"horn\0")  # odd size: padded
    return wav(rate, 1, 8, frames, extra_first=info)


def engine():
    # Engine noise: filtered noise with a 60 Hz throb, 16-bit stereo, 22050 Hz, 0.5 s.
    rate, n = 22050, 11025
    noise, left, right = Noise(12345), 0.0, 0.0
    frames = []
    for i in range(n):
        t = i / rate
        throb = 0.6 + 0.4 * math.sin(2 * math.pi * 60 * t)
        left += 0.08 * (noise.next() - left)
        right += 0.08 * (noise.next() - right)
        frames.append((2.5 * throb * left, 2.5 * throb * right))
    return wav(rate, 2, 16, frames)


def beacon():
    # A beacon: two short beeps, 16-bit mono, 16000 Hz, 0.5 s.
    rate, n = 16000, 8000
    frames = []
    for i in range(n):
        t = i / rate
        on = (t % 0.25) < 0.1
        frames.append((0.4 * math.sin(2 * math.pi * 1200 * t) if on else 0.0,))
    return wav(rate, 1, 16, frames)


def gulls():
    # Gulls: three falling cries over surf noise, 16-bit mono, 22050 Hz, 1.2 s.
    rate, n = 22050, 26460
    noise, surf = Noise(777), 0.0
    frames = []
    for i in range(n):
        t = i / rate
        surf += 0.02 * (noise.next() - surf)
        x = 3.0 * surf
        for start in (0.05, 0.4, 0.75):
            u = t - start
            if 0 <= u < 0.25:
                # the pitch falls from 1800 Hz by 2400 Hz a second
                x += 0.35 * math.sin(2 * math.pi * (1800 * u - 1200 * u * u)) * math.sin(math.pi * u / 0.25)
        frames.append((x,))
    return wav(rate, 1, 16, frames)


SOUNDS = {
    "harbour/bell.wav": bell,
    "harbour/horn.wav": horn,
    "airfield/engine.wav": engine,
    "airfield/beacon.wav": beacon,
    "coast/bell.wav": bell,
    "coast/gulls.wav": gulls,
}


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    root = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    differ = []
    for name, make in SOUNDS.items():
        path = os.path.join(root, name)
        data = make()
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                differ.append(path)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            print("wrote", path)
    for path in differ:
        print(f"{path}: not what make_sounds.py makes; run it again", file=sys.stderr)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
