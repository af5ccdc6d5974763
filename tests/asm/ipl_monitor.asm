; A stand-in for the monitor program that the internal IPL loads tapes with (4096 bytes). It
; has the real one's shape where the IPL patches it: unpatched, every step ends at `fail`.
; Instead of reading the tape it copies the 128-byte header it holds at 0800h to 1140h and the
; body at 0880h to the load address, so a test puts the "tape" contents there.
;   0000h  start         -> 00A4h, the three bytes the IPL turns into NOPs, then the HALT
;                           patched in at 00AEh (the IPL sees PC = 00AFh)
;   01CFh  header loader -> header to 1140h, HALT patched in at 01DCh (PC = 01DDh)
;   01EDh  body loader   -> needs 01h patched in at 02AAh, load address 8000h patched in at
;                           02B9h, copies `size` bytes, HALT patched in at 01F5h (PC = 01F6h)
        org 0
        jp 00A4h

        org 80h
        db 0E9h                 ; a monitor of the MZ-2000 (3Eh: of the MZ-80B)

        org 0A4h
        jp fail                 ; becomes three NOPs
        org 0AEh
        jp fail                 ; becomes HALT; JR -3

        org 1CFh
        ld hl, 0800h
        ld de, 1140h
        ld bc, 128
        ldir
        nop
        nop
        jp fail                 ; 01DCh: becomes HALT

        org 1EDh
        jp 02A0h
        org 1F5h
        jp fail                 ; becomes HALT

        org 2A9h
        ld a, 0                 ; the operand at 02AAh becomes 01h
        cp 1
        jp nz, fail
        org 2B9h
        ld hl, 4000h            ; becomes LD HL, 8000h
        ex de, hl
        ld hl, (1152h)          ; the size from the header
        ld b, h
        ld c, l
        ld a, b
        or c
        jr z, body_done
        ld hl, 0880h
        ldir
body_done:
        jp 01F5h

        org 300h
fail:   halt

        org 800h
        ds 1000h - $            ; header at 0800h, body from 0880h
