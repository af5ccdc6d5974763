; Run from tape (at 0000h): prints two lines on the MZ-1E08 printer interface as a BASIC's
; printer routine does: wait while the printer is busy (bit 0 of IN 0FEh), put the byte on 0FFh,
; strobe with OUT 0FEh,80h and release with 00h; then ends the document with OUT 0FEh,0FFh and
; halts. 0B000h counts the printed bytes.
;@mzt load=0000h exec=0000h name=PRINTER
count   equ 0B000h

        org 0000h
start:  di
        ld sp,0A000h
        xor a
        ld (count),a
        ld hl,text
next:   ld a,(hl)
        or a
        jr z,done
busy:   in a,(0FEh)             ; 02h: idle
        cp 02h
        jr nz,busy
        ld a,(hl)
        out (0FFh),a
        ld a,80h                ; strobe
        out (0FEh),a
        xor a
        out (0FEh),a
        ld a,(count)
        inc a
        ld (count),a
        inc hl
        jr next
done:   ld a,0FFh               ; end of the document
        out (0FEh),a
        halt

text:   db "FIRST LINE",0Dh,0Ah
        db "SECOND LINE",0Dh,0Ah
        db 0
