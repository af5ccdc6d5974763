#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/<target>/): a few small valid files of
each format, built here from their layouts. Run again after a format changes:

    scripts/make-fuzz-corpus.py [--headless build/release/bin/kite2000-headless]

With the headless runner given, a machine state file is saved by it for the state readers.
"""
import argparse
import os
import shutil
import struct
import subprocess
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- Disk images ----

def sector_bytes(c, h, r, n):
    size = 128 << n
    return bytes(((c * 7 + h * 3 + r + i) & 0xFF) for i in range(size))


def d88_sector_header(c, h, r, n, count, size):
    return struct.pack("<BBBBHBBB5sH", c, h, r, n, count, 0, 0, 0, bytes(5), size)


def d88_image(tracks, sectors, n=1, protect=0):
    body = b""
    offsets = []
    for t in range(tracks):
        offsets.append(0x2B0 + len(body))
        c, h = t // 2, t % 2
        for r in range(1, sectors + 1):
            data = sector_bytes(c, h, r, n)
            body += d88_sector_header(c, h, r, n, sectors, len(data)) + data
    table = b"".join(struct.pack("<I", o) for o in offsets).ljust(164 * 4, b"\0")
    header = b"SEED".ljust(17, b"\0") + bytes(9) + bytes([protect, 0x00])
    header += struct.pack("<I", 0x2B0 + len(body)) + table
    assert len(header) == 0x2B0
    return header + body


def dsk_track(track, side, sectors, n, extended):
    info = b"Track-Info\r\n" + bytes(4) + bytes([track, side, 0, 0, n, sectors, 0x52, 0xE5])
    data = b""
    for r in range(1, sectors + 1):
        size = 128 << n
        info += bytes([track, side, r, n, 0, 0]) + (struct.pack("<H", size) if extended else bytes(2))
        data += sector_bytes(track, side, r, n)
    return info.ljust(256, b"\0") + data


def dsk(tracks, sides, sectors, n, extended, unformatted=()):
    """unformatted: the block numbers an extended image leaves out (size 0)."""
    blocks = [dsk_track(t, s, sectors, n, extended) for t in range(tracks) for s in range(sides)]
    blocks = [b"" if i in unformatted else b for i, b in enumerate(blocks)]
    if extended:
        head = b"EXTENDED CPC DSK File\r\nDisk-Info\r\n" + b"kite-seed".ljust(14, b"\0")
        head += bytes([tracks, sides, 0, 0]) + bytes(len(b) // 256 for b in blocks)
    else:
        head = b"MV - CPCEMU Disk-File\r\nDisk-Info\r\n" + b"kite-seed".ljust(14, b"\0")
        head += bytes([tracks, sides]) + struct.pack("<H", len(blocks[0]))
    return head.ljust(256, b"\0") + b"".join(blocks)


# ---- Sound and tape ----

def wav(samples, rate=8000, channels=1, bits=8, extra_chunk=False):
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8,
                      channels * bits // 8, bits)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt
    if extra_chunk:
        chunks += b"LIST" + struct.pack("<I", 4) + b"INFO"
    chunks += b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def square(n, period=8):
    return bytes(200 if (i // period) % 2 else 56 for i in range(n))


def mzt_header(name, size, load, exec_):
    h = bytes([0x01]) + name.encode().ljust(17, b"\x0d")[:17]
    h += struct.pack("<HHH", size, load, exec_)
    return h.ljust(128, b"\0")


def intel_hex(address, data, per_line=16):
    lines = []
    for at in range(0, len(data), per_line):
        chunk = data[at:at + per_line]
        a = address + at
        rec = bytes([len(chunk), a >> 8, a & 0xFF, 0]) + chunk
        lines.append(":" + rec.hex().upper() + "%02X" % ((-sum(rec)) & 0xFF))
    lines.append(":00000001FF")
    return ("\r\n".join(lines) + "\r\n").encode()


def font_bmp():
    """A 128 x 128 one-bit sheet: 16 x 16 cells of 8 x 8, a checker pattern in each."""
    rows = b"".join(bytes([0xAA if y % 2 else 0x55] * 16) for y in range(128))
    info = struct.pack("<IiiHHIIiiII", 40, 128, 128, 1, 1, 0, len(rows), 2835, 2835, 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    head = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(palette) + len(rows), 0, 0,
                               14 + len(info) + len(palette))
    return head + info + palette + rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--headless", help="kite2000-headless, for a saved machine state")
    args = parser.parse_args()
    shutil.rmtree(ROOT, ignore_errors=True)

    put("disk_d88", "one_track_16x256.d88", d88_image(1, 16, 1))
    put("disk_d88", "four_tracks_8x512.d88", d88_image(4, 8, 2))
    put("disk_d88", "protected_2x128.d88", d88_image(2, 4, 0, protect=0x10))
    # The DSK targets put the signature in front themselves: the seeds start after it.
    put("disk_dsk", "two_tracks_9x512", dsk(2, 1, 9, 2, False)[34:])
    put("disk_dsk", "double_sided_4x256", dsk(1, 2, 4, 1, False)[34:])
    put("disk_extended_dsk", "two_tracks_9x512", dsk(2, 1, 9, 2, True)[34:])
    put("disk_extended_dsk", "double_sided_4x256", dsk(1, 2, 4, 1, True)[34:])
    put("disk_extended_dsk", "unformatted_track_1", dsk(2, 2, 4, 1, True, unformatted=(1,))[34:])

    # disk_image: a kind byte (bit 0 clear: the raw 2D layout, 16 sectors of 256 bytes a track
    # in track order; set: a file whose signature decides between DSK and D88), then the file.
    raw_2d = b"".join(sector_bytes(t // 2, t % 2, r, 1) for t in range(3) for r in range(1, 17))
    put("disk_image", "raw_2d_three_tracks", b"\x00" + raw_2d)
    put("disk_image", "raw_2d_half_track", b"\x00" + raw_2d[:2048 + 100])
    put("disk_image", "d88_one_track", b"\x01" + d88_image(1, 16, 1))
    put("disk_image", "dsk_two_tracks", b"\x01" + dsk(2, 1, 9, 2, False))
    put("disk_image", "extended_dsk_unformatted_track_1",
        b"\x01" + dsk(2, 2, 4, 1, True, unformatted=(1,)))

    # tape_wave: a mode byte (bit 0: MTW, bit 1: writable) and the file.
    put("tape_wave", "wav_read_only", b"\x00" + wav(square(2000)))
    put("tape_wave", "wav_writable_with_list", b"\x02" + wav(square(1500), 44100, extra_chunk=True))
    body = bytes(range(64))
    put("tape_wave", "mtw", b"\x01" + mzt_header("SEED", len(body), 0x1200, 0x1200) + body +
        wav(square(1000)))
    put("tape_hex", "program.hex", intel_hex(0x1200, bytes(range(40))))
    put("tape_hex", "two_blocks.hex", intel_hex(0x0000, b"\x18\xfe") + intel_hex(0x8000, b"\xc9"))

    # tape_memory_image: a kind byte (0 MZT, 1 MZF, 2 MTW, 3 DAT), then the file.
    put("tape_memory_image", "mzt", b"\x00" + mzt_header("SEED", len(body), 0x1200, 0x1200) + body)
    put("tape_memory_image", "mzf", b"\x01" + mzt_header("SEED", len(body), 0x0000, 0x0000) + body)
    put("tape_memory_image", "mtw", b"\x02" + mzt_header("SEED", len(body), 0x1200, 0x1200) +
        body + wav(square(1000)))
    put("tape_memory_image", "dat", b"\x03" + b"\x18\xfe" + bytes(range(254)))

    put("sound_wav", "mono8.wav", wav(square(800), 22050))
    put("sound_wav", "stereo16.wav", wav(bytes(1600), 44100, channels=2, bits=16))

    # config_ini: section, key and value, each behind its length byte, then the file.
    def ini_input(section, key, value, text):
        out = b""
        for part in (section, key, value):
            out += bytes([len(part)]) + part
        return out + text
    put("config_ini", "settings", ini_input(b"BasicSettings", b"mzmode", b"1",
                                            b"[BasicSettings]\r\nmzmode=0\r\nsoundmode=1\r\n"))
    put("config_ini", "two_sections", ini_input(b"Other", b"new", b"value",
                                                b"[BasicSettings]\r\nnowZ80Clock=4000\r\n\r\n"
                                                b"[Other]\r\nold=1\r\n"))

    # Two bytes a cell (a character and a filler blank), sixteen cells a line.
    cells = [(bytes([c]) if 0x21 <= c <= 0x7E else b" ") + b" " for c in range(256)]
    put("paste_charcode", "ascii.txt",
        b"".join(b"".join(cells[i:i + 16]) + b"\r\n" for i in range(0, 256, 16)))
    put("display_font", "sheet.bmp", font_bmp())
    # font_rom: which files are there (bit 0 "mzfont.rom", bit 1 "mzfonte.rom"), where the
    # rest is split between them (in 64-byte steps), then the glyphs (2 KB a file: 256 x 8 rows).
    glyphs = bytes((c * 8 + row) & 0xFF for c in range(256) for row in range(8))
    put("font_rom", "both", b"\x03\x20" + glyphs + bytes(255 - b for b in glyphs))
    put("font_rom", "primary_only", b"\x01\x20" + glyphs)
    put("font_rom", "english_short", b"\x02\x00" + glyphs[:1000])

    # rom_images: which file (0 the MZ-2000 IPL, 1 the MZ-80B IPL, 2 the monitor), then the image.
    ipl = bytes([0xF3, 0x31, 0x00, 0x00, 0x18, 0xFE]).ljust(2048, b"\xff")
    put("rom_images", "ipl_2000", b"\x00" + ipl)
    put("rom_images", "ipl_80b", b"\x01" + ipl)
    monitor = bytes(0x80) + b"\xe9" + bytes(4096 - 0x81)
    put("rom_images", "monitor", b"\x02" + monitor)
    put("rom_images", "monitor_with_header",
        b"\x02" + mzt_header("MONITOR", 4096, 0, 0) + monitor[:4096 - 128])

    # paste_text: UTF-8 host text (its first byte also picks the key layout).
    put("paste_text", "basic.txt", "10 PRINT \"HELLO\"\r\nRUN\r\n".encode())
    put("paste_text", "kana.txt", "ｱｲｳ カナ かな 漢字 ~\\\t\n".encode())

    # Tape records: an MZT image for the recording target (encoded, decoded and compared), and
    # two records one after the other as a Quick Disk image.
    program = bytes(range(48))
    basic = b"10 PRINT 1\r"
    put("tape_recording", "program.mzt", mzt_header("SEED", len(program), 0x1200, 0x1200) + program)
    put("qdboard_image", "two_records.q20",
        mzt_header("SEED", len(program), 0x1200, 0x1200) + program +
        bytes([0x02]) + mzt_header("BASIC", len(basic), 0x6BCF, 0)[1:] + basic)

    # The boards' part of a state file: one chunk ("INFO", version, size, reserved, 48-byte
    # identifier) and the terminator (its first 16 bytes, size 0).
    identifier = b"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d".ljust(48, b"\0")
    chunk = bytes(range(16))
    put("boards_state", "one_chunk",
        b"INFO" + struct.pack("<III", 1, len(chunk), 0) + identifier + chunk +
        b"INFO" + struct.pack("<III", 0, 0, 0))

    # The old kite format, version 1.0: the eyecatcher, then the processor, the context, the
    # port registers and the memory blocks, zero but for the clock (an MZ-2000 at 4 MHz, at rest).
    context = bytearray(4888)
    context[184:188] = struct.pack("<i", 4000)
    old_kite = b"Kite-2000 State Save 1.0\0" + bytes(2352) + bytes(context)
    old_kite += bytes(28 + 65536 + 4096 + 3 * 16384 + 4096 + 16384)
    put("state_import", "version_1_0_zero.kite", old_kite)

    if args.headless:
        with tempfile.TemporaryDirectory() as home:
            # A program that loops at 0000h: states are saved while a program runs.
            tape = os.path.join(home, "loop.mzt")
            with open(tape, "wb") as f:
                f.write(mzt_header("LOOP", 2, 0, 0) + b"\x18\xfe")
            state = os.path.join(home, "seed.mze")
            subprocess.run([args.headless, "--home", home, "--seconds", "1", "--tape", tape,
                            "--save-state", state],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(state, "rb") as f:
                put("state_read", "after_one_second.mze", f.read())


if __name__ == "__main__":
    main()
