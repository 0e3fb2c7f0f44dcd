#!/usr/bin/env python3
"""Writes Complete.wav: a short two-tone chime, 16-bit PCM mono 22050 Hz.

Run it from this folder when the sound should change; the result is committed.
"""
import math
import struct
import wave

RATE = 22050


def tone(freq, start, length, total):
    """A bell-like note: fundamental plus a soft octave, fast attack, long decay."""
    out = [0.0] * total
    first = int(start * RATE)
    for i in range(int(length * RATE)):
        n = first + i
        if n >= total:
            break
        t = i / RATE
        env = min(1.0, t / 0.005) * math.exp(-t * 5.0)
        out[n] = env * (math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t))
    return out


def main():
    total = int(0.9 * RATE)
    a = tone(1318.51, 0.0, 0.9, total)   # E6
    b = tone(1046.50, 0.18, 0.72, total)  # C6
    peak = 0.45 * 32767 / 1.25
    frames = b"".join(struct.pack("<h", int(max(-32767, min(32767, (x + y) * peak)))) for x, y in zip(a, b))
    with wave.open("Complete.wav", "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main()
