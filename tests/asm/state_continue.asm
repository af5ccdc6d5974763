; A long computation for the machine state tests. Every step mixes the main and alternate
; registers, IX, IY, main memory, the interval timer (counter 0 in low-byte mode, counter 1
; alternating bytes), the vertical blank and video memory read back through the windows
; into a hash, and leaves traces in main memory, text VRAM (40 columns) and the three
; graphics planes. A state saved half-way and loaded into another machine must finish with
; the same bytes. At the end the PIO gets the interrupt vector it was left waiting for, the
; results go to 7000h, "DONE" to the last text row, and the processor halts.
;@mzt load=0000h exec=0000h name=STATECONT
        org 0000h

VARS    equ 7000h       ; hash, HL', DE', A', then the plane and the graphics offset
PLANE   equ VARS+8
GPTR    equ VARS+9
TRACE   equ 8000h       ; 8000h-AFFFh: the hash after every step
TEXT    equ 0D000h
GRAM    equ 0C000h
COUNT   equ 12000

start:  di
        ld sp, 0B800h
        ld a, 0C0h              ; text window at D000h, 40 columns, keyboard row 0
        out (0E8h), a
        ld a, 05h               ; text colour 5
        out (0F5h), a
        ld a, 02h               ; background red
        out (0F4h), a
        ld a, 07h               ; all three planes shown
        out (0F6h), a
        ld a, 10h               ; timer counter 0: low byte only
        out (0E7h), a
        ld a, 200
        out (0E4h), a           ; counter 0 divides by 200; every counter restarts
        ld a, 97h               ; PIO port B: interrupt mask follows
        out (0EBh), a
        ld a, 0FEh              ; watch bit 0 of row 0
        out (0EBh), a
        ld a, 03h               ; the vector follows (written at the very end)
        out (0EBh), a
        ld a, 3Ch
        ld i, a
        im 2
        xor a
        ld (PLANE), a
        ld hl, 0
        ld (GPTR), hl
        exx
        ld bc, 1234h
        ld de, 0F00Dh
        ld hl, 5A5Ah
        exx
        ex af, af'
        ld a, 99h
        ex af, af'
        ld ix, TRACE
        ld iy, 0
        ld hl, 0ACE1h
        ld bc, COUNT

loop:   push bc
        in a, (0E4h)            ; the timer and the vertical blank go into the hash
        xor l
        ld l, a
        in a, (0E5h)
        xor h
        ld h, a
        in a, (0E1h)
        and 01h
        xor l
        ld l, a
        add hl, hl              ; one step of a 16-bit LFSR
        jr nc, nofb
        ld a, l
        xor 2Dh
        ld l, a
nofb:   push hl                 ; the alternate set keeps a running sum of the hash
        exx
        pop bc
        add hl, bc
        ld a, h
        xor e
        ld e, a
        exx
        ex af, af'
        xor l
        rlca
        ex af, af'
        ld (ix+0), l            ; trace
        ld (ix+1), h
        inc ix
        inc ix
        push ix
        pop de
        ld a, d
        cp high 0B000h
        jr c, textcell
        ld ix, TRACE

textcell:                       ; text cell IY (0..999): the old code goes into the hash
        push hl
        push iy
        pop de
        ld hl, TEXT
        add hl, de
        ld a, (hl)
        pop de
        xor e
        ld e, a
        and 7Fh
        ld (hl), a
        ex de, hl
        inc iy
        push iy
        pop de
        ld a, d
        cp high 1000
        jr nz, gram
        ld a, e
        cp low 1000
        jr nz, gram
        ld iy, 0

gram:   pop bc                  ; every 16th step writes a graphics byte
        push bc
        ld a, c
        and 0Fh
        call z, gram_step
        pop bc
        dec bc
        ld a, b
        or c
        jp nz, loop

        ld (VARS), hl
        exx
        ld (VARS+2), hl
        ld (VARS+4), de
        exx
        ex af, af'
        ld (VARS+6), a
        ex af, af'
        ld a, 0E4h              ; the PIO's vector, awaited since the start
        out (0EBh), a
        ld hl, done
        ld de, TEXT+960
        ld bc, 4
        ldir
        di
        halt

; One graphics byte: the next plane (1, 2, 3, 1, ...) at the next offset (0..15999), the
; old byte XOR the hash's high byte. The text window is mapped again afterwards.
gram_step:
        ld a, (PLANE)
        inc a
        cp 4
        jr c, plane_ok
        ld a, 1
plane_ok:
        ld (PLANE), a
        out (0F7h), a
        ld a, 80h               ; graphics window at C000h-FFFFh
        out (0E8h), a
        push hl
        ld de, (GPTR)
        ld hl, GRAM
        add hl, de
        pop de
        push de
        ld a, (hl)
        xor d
        ld (hl), a
        ld hl, (GPTR)
        inc hl
        ld a, h
        cp high 16000
        jr nz, gptr_ok
        ld a, l
        cp low 16000
        jr nz, gptr_ok
        ld hl, 0
gptr_ok:
        ld (GPTR), hl
        ld a, 0C0h
        out (0E8h), a
        pop hl
        ret

done:   db "DONE"
