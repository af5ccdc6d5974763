; A tape image dropped on the window: started from 0000h, it writes a line into text VRAM (the
; MZ-2000's text window at D000h that a reset leaves) and halts.
;@mzt load=0000h exec=0000h name=MENUDROP
        org 0

        di
        ld hl, msg
        ld de, 0D000h + 200
        ld bc, msg_end - msg
        ldir
        halt
msg:    db "DROPPED TAPE RUNS"
msg_end:
