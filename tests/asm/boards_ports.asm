; Talks to the test board on its four ports from 0FEh (wrapping to 00h and 01h): reads three
; ports, then asks the board for two interrupts with interrupts disabled. The board latches
; the first (vector 20h) and is refused the second (vector 22h); only the first is taken.
;@mzt load=1000h exec=1000h name=BOARDS
result  equ 0B000h              ; IN 0FEh, IN 00h, IN 02h (not the board's)
taken   equ 0B003h              ; interrupts through vector 20h
wrong   equ 0B004h              ; interrupts through vector 22h

        org 1000h
start:  di
        ld sp,0A000h
        xor a
        ld (taken),a
        ld (wrong),a
        ld a,high vectors
        ld i,a
        im 2
        in a,(0FEh)
        ld (result),a
        in a,(00h)
        ld (result+1),a
        in a,(02h)
        ld (result+2),a
        ld a,20h
        out (01h),a
        ld a,22h
        out (01h),a
        ei
        nop
        halt

isr20:  push af
        ld a,(taken)
        inc a
        ld (taken),a
        pop af
        ei
        reti

isr22:  push af
        ld a,(wrong)
        inc a
        ld (wrong),a
        pop af
        ei
        reti

        org 1100h
vectors:
        ds 20h
        dw isr20
        dw isr22
