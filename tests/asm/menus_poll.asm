; A dropped program that stays busy: it writes a line into text VRAM (the MZ-2000's text window
; at D000h that a reset leaves) and then reads PPI port B (E1h: the vertical blank and the
; tape bits) for ever, so the port handlers keep reading the settings the menus toggle.
;@mzt load=0000h exec=0000h name=MENUPOLL
        org 0

        di
        ld hl, msg
        ld de, 0D000h + 200
        ld bc, msg_end - msg
        ldir
poll:   in a, (0E1h)
        jr poll
msg:    db "POLLING PROGRAM RUNS"
msg_end:
