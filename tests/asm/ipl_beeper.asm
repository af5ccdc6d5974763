; A program started from 0000h (a DAT memory image) that sounds the beeper: PPI port C bit 2
; is switched on and off through the bit set/reset control word, about 760 times a second.
        org 0

        di
        ld sp, 0F000h
loop:   ld a, 05h               ; port C bit 2 = 1
        out (0E3h), a
        call delay
        ld a, 04h               ; port C bit 2 = 0
        out (0E3h), a
        call delay
        jr loop

delay:  ld b, 200
wait:   djnz wait
        ret
