; Runs a list of port and memory operations that a test lays out at 0A000h, storing every
; byte it reads at 0B000h onwards. Operations:
;   0                 halt for good
;   1, port, value    OUT (port),value
;   2, port           IN from port, result stored
;   3, lo, hi, value  write value to address hi:lo
;   4, lo, hi         read address hi:lo, result stored
;   5, n              wait n times about 3360 clocks
;   6                 halt once: the test acts, clears the halt and lets the script go on
;@mzt load=1000h exec=1000h name=SCRIPT
script  equ 0A000h
results equ 0B000h

        org 1000h
start:  ld sp,script
        ld hl,script
        ld de,results
next:   ld a,(hl)
        inc hl
        or a
        jr z,done
        dec a
        jr z,op_out
        dec a
        jr z,op_in
        dec a
        jr z,op_write
        dec a
        jr z,op_read
        dec a
        jr z,op_delay
        dec a
        jr z,op_pause
done:   halt
        jr done

op_out: ld c,(hl)
        inc hl
        ld a,(hl)
        inc hl
        out (c),a
        jr next

op_in:  ld c,(hl)
        inc hl
        in a,(c)
        ld (de),a
        inc de
        jr next

op_write:
        ld c,(hl)
        inc hl
        ld b,(hl)
        inc hl
        ld a,(hl)
        inc hl
        ld (bc),a
        jr next

op_read:
        ld c,(hl)
        inc hl
        ld b,(hl)
        inc hl
        ld a,(bc)
        ld (de),a
        inc de
        jr next

op_delay:
        ld b,(hl)
        inc hl
delay1: push bc
        ld b,0
delay2: djnz delay2
        pop bc
        djnz delay1
        jr next

op_pause:
        halt
        jr next
