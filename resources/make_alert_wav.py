#!/usr/bin/env python3
"""Writes alert.wav, the alarm sound: three short beeps, high-low-high, loud enough to be heard
across a room but short enough to repeat every 30 s without wearing the keeper down.

Run it again only to change the sound: python3 resources/make_alert_wav.py
"""
import math
import os
import struct
import wave

RATE_HZ = 22050
AMPLITUDE = 0.6
FADE_S = 0.005  # edges without a click
BEEPS = [(1175.0, 0.16), (880.0, 0.16), (1175.0, 0.24)]
GAP_S = 0.06


def beep(frequency_hz, seconds):
    count = int(RATE_HZ * seconds)
    fade = int(RATE_HZ * FADE_S)
    for i in range(count):
        envelope = min(1.0, i / fade, (count - 1 - i) / fade)
        # A little of the third harmonic makes it cut through a pump's hum.
        phase = 2 * math.pi * frequency_hz * i / RATE_HZ
        value = 0.8 * math.sin(phase) + 0.2 * math.sin(3 * phase)
        yield AMPLITUDE * envelope * value


def samples():
    for frequency_hz, seconds in BEEPS:
        yield from beep(frequency_hz, seconds)
        yield from (0.0 for _ in range(int(RATE_HZ * GAP_S)))


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "alert.wav")
    frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples())
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE_HZ)
        out.writeframes(frames)


if __name__ == "__main__":
    main()
