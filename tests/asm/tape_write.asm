; Records the 16 bytes at `message` on the cassette through PPI port C bit 7, timing every
; pulse itself: a pulse of level 1 is 12 samples for a 0 bit and 24 for a 1 bit, each
; followed by 12 samples of level 0 (a sample is about 167 clocks at pitch 60, 22050 Hz).
; Eight short pulses and a 40-sample marker come first. MZ-2000 port wiring.
;@mzt load=1200h exec=1200h name=TAPEWRITE
SHORT   equ 77              ; delay loop passes of 26 clocks: 12 samples
LONG    equ 154             ; 24 samples
MARK    equ 256             ; 40 samples
GAP     equ 77              ; 12 samples

        org 1200h
start:  ld sp, 0C000h
        ld a, 0Ch           ; port C bit 6 = 0: the start key records
        out (0E3h), a
        ld a, 0FBh          ; port A bit 2 = 0: start
        out (0E0h), a
        ld a, 0FFh
        out (0E0h), a
        ld a, 0Eh           ; level 0 from the head of the recording
        out (0E3h), a
        ld de, GAP
        call delay
        ld b, 8
pre:    push bc
        ld de, SHORT
        call pulse
        pop bc
        djnz pre
        ld de, MARK
        call pulse
        ld hl, message
        ld c, 16
wbyte:  ld a, (hl)
        ld b, 8
wbit:   rlca                ; most significant bit first
        push af
        push bc
        ld de, SHORT
        jr nc, wpulse
        ld de, LONG
wpulse: call pulse
        pop bc
        pop af
        djnz wbit
        inc hl
        dec c
        jr nz, wbyte
        ld de, GAP
        call delay
        ld a, 0F7h          ; port A bit 3 = 0: stop
        out (0E0h), a
        ld a, 0FFh
        out (0E0h), a
        halt

; Level 1 for DE passes, then level 0 for GAP passes.
pulse:  ld a, 0Fh
        out (0E3h), a
        call delay
        ld a, 0Eh
        out (0E3h), a
        ld de, GAP
; DE passes of 26 clocks.
delay:  dec de
        ld a, d
        or e
        jr nz, delay
        ret

message: db 00h, 0FFh, 55h, 0AAh, 01h, 80h, 12h, 34h
        db 56h, 78h, 9Ah, 0BCh, 0DEh, 0F0h, 4Bh, 2Dh
