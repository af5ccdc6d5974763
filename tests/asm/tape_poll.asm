; A tape loader's inner loop without the decoding: starts the deck playing and counts the
; edges of the read-data bit (PPI port B, E1h bit 6) in DE for as long as it runs.
; MZ-2000 port wiring.
;@mzt load=1400h exec=1400h name=TAPEPOLL
        org 1400h
start:  ld a, 0Dh           ; port C bit 6 = 1: the start key plays
        out (0E3h), a
        ld a, 0FBh          ; port A bit 2 = 0: start
        out (0E0h), a
        ld a, 0FFh
        out (0E0h), a
        ld de, 0
        in a, (0E1h)
        and 40h
        ld b, a
poll:   in a, (0E1h)
        and 40h
        cp b
        jr z, poll
        ld b, a
        inc de
        jr poll
