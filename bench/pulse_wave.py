#!/usr/bin/env python3
"""Writes the pulse wave of the tape benchmarks (bench/tape_load.cpp) and prints the counts
of 0 and 1 bits as tests/asm/tape_loader_rom.asm reports them ("zeros ones", six hex digits).

    pulse_wave.py OUT.wav SECONDS
"""
import struct
import sys

RATE = 22050


def main():
    path, seconds = sys.argv[1], int(sys.argv[2])
    total = seconds * RATE
    samples = bytearray([200] * 64)
    zeros = ones = 0
    lfsr = 0xACE1
    while len(samples) < total:
        lfsr = (lfsr >> 1) ^ (-(lfsr & 1) & 0xB400)
        lfsr &= 0xFFFFFFFF
        one = lfsr & 1
        n = 8 if one else 4
        samples += bytes([200] * n) + bytes([60] * n)
        if one:
            ones += 1
        else:
            zeros += 1
    header = b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVE'
    header += b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, RATE, RATE, 1, 8)
    header += b'data' + struct.pack('<I', len(samples))
    with open(path, 'wb') as f:
        f.write(header + samples)
    print(f'{zeros:06X} {ones:06X}')


if __name__ == '__main__':
    main()
