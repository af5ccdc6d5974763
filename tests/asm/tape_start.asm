; A program that a memory image starts from 0000h: it copies the tape header's attribute
; and name from 4F00h to 3000h, marks 3010h and loops.
;@mzt load=0000h exec=0000h name=TAPESTART
        org 0000h
start:  ld sp, 0C000h
        ld hl, 4F00h
        ld de, 3000h
        ld bc, 6
        ldir
        ld a, 0A5h
        ld (3010h), a
done:   jr done
