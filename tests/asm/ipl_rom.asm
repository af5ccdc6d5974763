; An IPL ROM image (2048 bytes) as the machine runs it from 0000h in the IPL map: it writes a
; line into text VRAM, copies a small program to 8000h (which is 0000h once the RAM map is in),
; waits about 0.4 s at 4 MHz and hands over by setting PPI port C bit 1. The program it loaded
; writes a line of its own from 0000h in the RAM map and halts.
        org 0

        di
        ld sp, 0FFF0h
        ld a, 0E0h              ; text VRAM at D000h, 80 columns kept
        out (0E8h), a
        ld hl, rom_msg
        ld de, 0D000h
        ld bc, rom_msg_end - rom_msg
        ldir
        ld a, 20h               ; window off again
        out (0E8h), a
        ld hl, payload
        ld de, 8000h
        ld bc, payload_end - payload
        ldir
        ld bc, 60000            ; 60000 x 26 clocks
wait:   dec bc
        ld a, b
        or c
        jr nz, wait
        ld a, 03h               ; bit set/reset: port C bit 1 = 1
        out (0E3h), a
        halt

rom_msg: db "TEST IPL ROM"
rom_msg_end:

; Runs from 0000h: every address is its offset from `payload`.
payload:
        di
        ld hl, prog_msg - payload
        ld de, 0D000h + 80
        ld bc, prog_msg_end - prog_msg
        ldir
        halt
prog_msg: db "PROGRAM FROM IPL ROM"
prog_msg_end:
payload_end:

        ds 2048 - $
