; Plays the cassette and decodes what tape_write recorded, by timing the read-data bit of
; PPI port B (E1h bit 6): it waits for level 0, skips pulses up to the long marker, then
; takes 16 bytes of 8 pulses each, a pulse of 18 samples or more being a 1 bit. The bytes
; go to 2000h. MZ-2000 port wiring.
;@mzt load=1300h exec=1300h name=TAPEREAD
BIT1    equ 83              ; count passes of 36 clocks: 18 samples
MARKMIN equ 148             ; 32 samples

        org 1300h
start:  ld sp, 0C000h
        ld a, 0Dh           ; port C bit 6 = 1: the start key plays
        out (0E3h), a
        ld a, 0FBh          ; port A bit 2 = 0: start
        out (0E0h), a
        ld a, 0FFh
        out (0E0h), a
wait0:  in a, (0E1h)
        and 40h
        jr nz, wait0
sync:   call measure
        ld a, h
        or a
        jr nz, data
        ld a, l
        cp MARKMIN
        jr c, sync
data:   ld ix, 2000h
        ld c, 16
rbyte:  ld b, 8
        ld d, 0
rbit:   push bc
        push de
        call measure
        pop de
        pop bc
        ld a, h
        or a
        jr nz, one
        ld a, l
        cp BIT1
        jr nc, one
        or a                ; a 0 bit: carry clear
        jr shift
one:    scf
shift:  rl d
        djnz rbit
        ld (ix+0), d
        inc ix
        dec c
        jr nz, rbyte
        ld a, 0F7h          ; stop
        out (0E0h), a
        ld a, 0FFh
        out (0E0h), a
        halt

; HL = passes while the next pulse of level 1 lasts.
measure: in a, (0E1h)
        and 40h
        jr z, measure
        ld hl, 0
count:  inc hl
        in a, (0E1h)
        and 40h
        jr nz, count
        ret
