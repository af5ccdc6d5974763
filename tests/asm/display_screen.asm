; Draws a screen through the ports and windows of the MZ-2000: a message in text VRAM at
; row 2, column 10 (80 columns), the colour registers, and one graphics byte in plane 2
; (shown) and plane 3 (hidden) at line 100, byte 40. Halts when done.
;@mzt load=1000h exec=1000h name=DISPSCRN
        org 1000h
start:  ld sp,0A000h
        ld a,0F0h               ; text window at D000h, 80 columns
        out (0E8h),a
        ld hl,message
        ld de,0D000h+80*2+10
copy:   ld a,(hl)
        or a
        jr z,colours
        ld (de),a
        inc hl
        inc de
        jr copy
colours:
        ld a,06h                ; text yellow, in front of the graphics
        out (0F5h),a
        ld a,01h                ; background blue
        out (0F4h),a
        ld a,03h                ; planes 1 and 2 shown
        out (0F6h),a
        ld a,02h                ; the processor reaches plane 2
        out (0F7h),a
        ld a,0B0h               ; graphics window at C000h
        out (0E8h),a
        ld hl,0C000h+80*100+40
        ld (hl),0FFh
        ld a,03h                ; plane 3, hidden
        out (0F7h),a
        ld (hl),0FFh
        ld a,0F0h
        out (0E8h),a
        halt
        jr $

message: db "HELLO, MZ",0
