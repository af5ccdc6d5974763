; A program for tape boots: put at 0000h by the IPL, it writes a line into text VRAM in either
; model (the MZ-2000's text window at D000h, the MZ-80B's at 5000h, both as a reset leaves
; them; in the other model the address is plain RAM) and halts. A test may append bytes to it.
        org 0

        di
        ld hl, msg
        ld de, 0D000h + 120
        ld bc, msg_end - msg
        ldir
        ld hl, msg
        ld de, 5000h + 120
        ld bc, msg_end - msg
        ldir
        halt
msg:    db "LOADED FROM TAPE"
msg_end:
