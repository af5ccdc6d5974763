; A cassette loader as an IPL ROM image (2048 bytes, run from 0000h in the IPL map). It plays
; the tape and sorts the pulses of the read-data bit (PPI port B, E1h bit 6) by the length of
; their 1 phase: short (a 0 bit) or long (a 1 bit), until the deck stops at the end of the tape
; (E1h bit 3 = 1). Then it writes both counts as six hex digits each, "zeros ones", to the
; first text line and halts. MZ-2000 port wiring.
;
; The byte at 0001h chooses where the loader runs: 0 in place in the ROM, any other value from
; main memory (copied to 8000h, which is main memory 0000h in the IPL map).
; At 4 MHz and the default pitch a sample lasts about 167 clocks; a turn of `measure` is 34
; clocks, so a 4-sample phase counts about 20 turns and an 8-sample one about 39.

threshold equ 29
counts  equ 0F000h              ; zeros at +0..+2, ones at +3..+5 (low byte first)

        org 0
        ld a, 0                 ; the byte at 0001h
        di
        ld sp, 0FFF0h
        or a
        jr z, loader
        ld hl, loader
        ld de, 8000h
        ld bc, loader_end - loader
        ldir
        jp 8000h

; From here on the code runs anywhere: relative jumps only.
loader:
        ld ix, counts
        xor a
        ld (ix+0), a
        ld (ix+1), a
        ld (ix+2), a
        ld (ix+3), a
        ld (ix+4), a
        ld (ix+5), a
        ld a, 0Dh               ; bit set: port C bit 6 = 1, the start key plays
        out (0E3h), a
        ld a, 0FBh              ; port A bit 2 = 0: start
        out (0E0h), a
        ld a, 0FFh
        out (0E0h), a

wait1:  in a, (0E1h)            ; wait for the 1 phase, or the end of the tape
        bit 3, a
        jr nz, done
        and 40h
        jr z, wait1
        ld b, 0
measure:
        inc b
        in a, (0E1h)
        and 40h
        jr nz, measure
        ld a, b
        cp threshold
        jr c, short
        inc (ix+3)
        jr nz, wait1
        inc (ix+4)
        jr nz, wait1
        inc (ix+5)
        jr wait1
short:  inc (ix+0)
        jr nz, wait1
        inc (ix+1)
        jr nz, wait1
        inc (ix+2)
        jr wait1

done:   ld a, 0E0h              ; text VRAM at D000h
        out (0E8h), a
        ld de, 0D000h
        ld hl, counts + 2
        ld c, 2                 ; two counts, high byte first
count:  ld b, 3
byte:   ld a, (hl)
        rrca
        rrca
        rrca
        rrca
        and 0Fh
        cp 10
        jr c, digit1
        add a, 7
digit1: add a, '0'
        ld (de), a
        inc de
        ld a, (hl)
        and 0Fh
        cp 10
        jr c, digit2
        add a, 7
digit2: add a, '0'
        ld (de), a
        inc de
        dec hl
        djnz byte
        ld a, ' '
        ld (de), a
        inc de
        ld hl, counts + 5
        dec c
        jr nz, count
        halt
loader_end:

        ds 2048 - $
