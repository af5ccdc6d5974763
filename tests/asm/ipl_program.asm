; A program that a boot loader puts at 0000h (floppy, S-RAM/ROM board, tape): it writes a line
; into text VRAM (the MZ-2000's text window at D000h that a reset leaves) and halts. The first
; byte is 00h, as the S-RAM/ROM boot's probe of the board expects.
        org 0

        nop
        di
        ld hl, msg
        ld de, 0D000h + 120
        ld bc, msg_end - msg
        ldir
        halt
msg:    db "PROGRAM RUNS"
msg_end:
