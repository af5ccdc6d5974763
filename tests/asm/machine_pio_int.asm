; Programs PIO port B to interrupt (mode 2, vector 10h) when key A (row 4 bit 1) goes down,
; then sleeps in HALT. Every interrupt counts one at 0B000h.
;@mzt load=1000h exec=1000h name=PIOINT
count   equ 0B000h

        org 1000h
start:  di
        ld sp,0A000h
        xor a
        ld (count),a
        ld a,high vectors
        ld i,a
        im 2
        ld a,0F4h               ; text window, one row: row 4
        out (0E8h),a
        ld a,03h                ; the next byte is the vector
        out (0EBh),a
        ld a,10h
        out (0EBh),a
        ld a,97h                ; the next byte is the mask
        out (0EBh),a
        ld a,0FDh               ; watch bit 1 only
        out (0EBh),a
        ei
sleep:  halt
        jr sleep

key_down:
        push af
        ld a,(count)
        inc a
        ld (count),a
        pop af
        ei
        reti

        org 1100h
vectors:
        ds 10h
        dw key_down
