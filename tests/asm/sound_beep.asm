; A square wave of exactly 1 kHz at 4 MHz on the beeper: PPI port C bit 2 toggled through the
; bit set/reset control word, every pass of the loop 4000 clocks long.
;@mzt load=0 exec=0 name=SOUNDBEEP
        org 0000h
        di
        ld sp, 8000h
        ld a, 18h        ; port C: IPL request and eject lines inactive, beeper low
        out (0E2h), a
loop:   ld a, 05h        ; beeper high                                    7
        out (0E3h), a    ;                                               11
        ld b, 151        ;                                                7
up:     djnz up          ; 150 x 13 + 8                                1958
        nop              ;                                                4
        ld c, 0          ;                                                7
        ld a, 04h        ; beeper low                                     7
        out (0E3h), a    ;                                               11
        ld b, 151        ;                                                7
down:   djnz down        ;                                             1958
        nop              ;                                                4
        ld c, 0          ;                                                7
        jr loop          ;                                               12
