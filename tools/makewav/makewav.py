#!/usr/bin/env python3
"""Writes resources/Musfall.wav: the short chime played when a run is complete.

A rising three-note arpeggio (C6, E6, G6) of soft bell tones, about one second,
mono, 44.1 kHz, 16-bit PCM. The output is deterministic, so running the script
again gives the same file byte for byte.

    python3 tools/makewav/makewav.py [output path]
"""
import math
import os
import struct
import sys
import wave

RATE = 44100
LENGTH = 1.05           # seconds
PEAK = 0.55             # of full scale, leaves headroom when the notes overlap

# (start in seconds, fundamental in Hz, loudness)
NOTES = [
    (0.00, 1046.50, 1.00),
    (0.12, 1318.51, 0.85),
    (0.24, 1567.98, 0.80),
]
# A bell-like colour: the fundamental, a soft octave and a faint twelfth, each fading faster.
PARTIALS = [(1.0, 1.00, 4.5), (2.0, 0.28, 7.0), (3.0, 0.08, 10.0)]
ATTACK = 0.006          # seconds; a few milliseconds of rise avoid a click
FADE_OUT = 0.08         # the last samples fade to silence


def sample(t):
    v = 0.0
    for start, freq, loud in NOTES:
        u = t - start
        if u < 0:
            continue
        rise = min(1.0, u / ATTACK)
        for mult, amp, decay in PARTIALS:
            v += loud * amp * rise * math.exp(-decay * u) * math.sin(2 * math.pi * freq * mult * u)
    tail = LENGTH - t
    if tail < FADE_OUT:
        v *= max(0.0, tail / FADE_OUT)
    return v


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', 'resources', 'Musfall.wav')
    count = int(RATE * LENGTH)
    raw = [sample(i / RATE) for i in range(count)]
    scale = PEAK / max(abs(v) for v in raw)
    frames = b''.join(struct.pack('<h', int(round(v * scale * 32767))) for v in raw)
    with wave.open(out, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == '__main__':
    main()
