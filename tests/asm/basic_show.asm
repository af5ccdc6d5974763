; Run from tape (at 0000h): waits until a BASIC program appears at 545Ch, where the MZ-1Z001
; interpreter keeps its text (the first line's link points into 54xxh), then copies the first
; line's text, up to its 0Dh, to the top row of text VRAM (D000h) and halts. The BASIC file
; manager's tests load a program there from outside the machine.
;@mzt load=0000h exec=0000h name=BASICSHOW
        org 0000h
text    equ 545Ch
start:  di
wait:   ld a,(text+1)           ; the link's high byte
        cp 54h
        jr nz,wait
        ld hl,text+4            ; after the link and the line number
        ld de,0D000h
copy:   ld a,(hl)
        cp 0Dh
        jr z,done
        ld (de),a
        inc hl
        inc de
        jr copy
done:   halt
