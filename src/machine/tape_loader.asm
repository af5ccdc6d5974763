; The internal IPL's own tape loader: reads the first machine-code program (attribute 01h) of a
; wave tape through the read-data bit of the 8255 (port E1h bit 6), as programs on the machine
; do, and reports to the IPL with HALTs at fixed addresses:
;   00AEh  looking for a program; the IPL shows it and restarts the processor at 01CFh
;   01DCh  a header is at 1140h; the IPL shows the name and restarts the processor at 01EDh
;   01F5h  the body is at 8000h; the IPL moves it to 0000h and runs it
;   0200h  the tape could not be read (a checksum, a start pulse, the signal lost, the end of
;          the tape or BREAK): the IPL's "Loading error"
; Before the first start the IPL writes the model at 0003h: 0 MZ-2000/2200, 1 MZ-80B/80B2.
; The processor is reset between the steps, so each entry sets up its own stack.
;
; The recording: every bit is one pulse, high then low; a short pulse (about 190 us high and
; 190 us low) is 0, a long one (about 380 us each) is 1. A block is a leader of short pulses,
; a tape mark (40 long, 40 short, 1 long before a header; 20, 20, 1 before a body), the bytes
; (each a long start pulse and its 8 bits, the most significant first) and a 2-byte checksum,
; the count of 1 bits in the block's bytes, high byte first. The header is 128 bytes; the body
; follows with its own leader and mark.
;
; Timing: a pulse is measured by its low half, in passes of a 36-clock polling loop from the
; falling edge of the read data to the rising one; the work on each pulse is done in the high
; half of the next, which is never counted, so it does not shorten what is measured. The
; threshold between 0 and 1 comes from the leader of each block (1.5 times its mean), so tapes
; recorded fast or slow and any tape speed setting read alike. The deck runs the processor at
; its fastest clock while it plays.

PPI_A   equ 0E0h            ; tape transport (MZ-2000: a bit acts at 0; MZ-80B: at 1)
PPI_B   equ 0E1h            ; bit 7 BREAK (0 = down), bit 6 read data, bit 3 MZ-2000 deck stopped
PIO_A   equ 0E8h
PIO_AC  equ 0E9h

HEADER  equ 1140h           ; where the IPL takes the header from
BODY    equ 8000h           ; where the IPL takes the program from
STACK   equ HEADER

RUN     equ 32              ; pulses within 3/8 of each other that make a leader
MEAN    equ 64              ; leader pulses averaged for the threshold (see fm_mean)
MINPER  equ 4               ; bounds of a leader pulse in passes: at most 700, so that
MAXPER  equ 700             ;   64 pulses of up to 11/8 of it add up within 16 bits
WRAPS   equ 8               ; no edge for 8 x 256 passes (about 74000 clocks): signal lost
SILENCE equ 1100            ; signal lost that often while searching (about 20 s at 4 MHz):
                            ;   the tape holds nothing more
HDRMARK equ 40              ; the long pulses of a header's tape mark
BODMARK equ 20              ; of a body's

        org 0
        jp start
model:  db 0

start:  di
        ld sp, STACK
        ld a, 0Fh           ; PIO port A: output; then no video window in the memory map (a
        out (PIO_AC), a     ; long body reaches D000h) and 40 columns, as the IPL shows them
        ld a, 1Fh
        out (PIO_A), a
        jp looking

        org 0AEh
looking:
        halt
        jr looking

        org 1CFh
        jp header

        org 1DCh
header_read:
        halt
        jr header_read

        org 1EDh
        jp body

        org 1F5h
loaded: halt
        jr loaded

        org 200h
failed: halt
        jr failed

; Stops the deck and reports the failure.
fail:   ld sp, STACK
        call stop_tape
        jp failed

; From 01CFh: the first header with attribute 01h to 1140h.
header: ld sp, STACK
        ld ix, vars
        call play_tape
h_next: ld a, HDRMARK
        call find_mark
        ld hl, HEADER
        ld bc, 128
        call read_block
        ld a, (HEADER)
        dec a
        jr nz, h_next       ; not a machine-code program: the next file
        jp header_read

; From 01EDh: the body that the header announced, to 8000h.
body:   ld sp, STACK
        ld ix, vars
        ld a, BODMARK
        call find_mark
        ld hl, BODY
        ld bc, (HEADER + 12h)
        call read_block
        call stop_tape
        jp loaded

; The deck's start and stop buttons: pressed, then let go.
play_tape:
        ld bc, 0FBFFh       ; MZ-2000: bit 2
        ld de, 1612h        ; MZ-80B: bit 2 (bits 4 and 1 as the port reset leaves them)
        jr press
stop_tape:
        ld bc, 0F7FFh       ; MZ-2000: bit 3
        ld de, 1A12h        ; MZ-80B: bit 3
press:  ld a, (model)
        or a
        jr z, press_bc
        ld b, d
        ld c, e
press_bc:
        ld a, b
        out (PPI_A), a
        ld a, c
        out (PPI_A), a
        ret

; Waits out the high half of a pulse and returns at the rising edge after its low half, with
; DE = the passes the low half lasted. Every 256 passes it looks at BREAK and the deck; after
; WRAPS x 256 passes without an edge the stack goes back to lost_sp and the program on at
; `lost`.
pulse:  ld de, 0
p_high: in a, (PPI_B)       ; 11 clocks
        inc e               ; 4
        jr z, p_wrap_h      ; 7
        add a, a            ; 4: bit 6 to the sign
        jp m, p_high        ; 10
        ld de, 0
p_low:  in a, (PPI_B)
        inc e
        jr z, p_wrap_l
        add a, a
        jp p, p_low
        ret
p_wrap_h:
        call wrapped
        jr p_high
p_wrap_l:
        call wrapped
        jr p_low

; A = the port as last read.
wrapped:
        bit 7, a
        jp z, fail          ; BREAK
        and 08h
        jr z, w_count
        ld a, (model)       ; the MZ-2000's deck has stopped: the end of the tape
        or a
        jp z, fail
w_count:
        inc d
        ld a, d
        cp WRAPS
        ret c
        ld sp, (lost_sp)
        ld hl, (lost)
        jp (hl)

; Carry for a long pulse (a 1 bit) just measured, no carry for a short one (0).
get_bit:
        call pulse
        ld a, e
        sub (ix + V_THRESH)
        ld a, d
        sbc a, (ix + V_THRESH + 1)
        ccf
        ret

; Finds a leader, takes the threshold from it and passes the tape mark that follows, whose
; run of long pulses A gives (HDRMARK or BODMARK). The block's bytes follow on return.
find_mark:
        ld (ix + V_WANT), a
        ld (lost_sp), sp
        ld hl, fm_lost
        ld (lost), hl
        ld hl, 0
        ld (silent), hl
fm_search:
        in a, (PPI_B)
        rla
        jp nc, fail         ; BREAK
        call pulse
fm_check:                   ; DE: a pulse that may start a leader
        ld hl, MAXPER
        or a
        sbc hl, de
        jp c, fm_search
        ld hl, MINPER - 1
        sbc hl, de
        jp nc, fm_search
        ld h, d             ; the leader's pulses stay within 3/8 of this one
        ld l, e
        srl h
        rr l
        srl h
        rr l
        ld b, h
        ld c, l             ; 1/4
        srl h
        rr l
        add hl, bc
        ld b, h
        ld c, l             ; 3/8
        ld h, d
        ld l, e
        add hl, bc
        ld (ix + V_UPPER), l
        ld (ix + V_UPPER + 1), h
        ex de, hl
        or a
        sbc hl, bc
        ld (ix + V_LOWER), l
        ld (ix + V_LOWER + 1), h
        ld b, RUN
fm_run: call pulse          ; (pulse leaves BC and HL alone)
        call similar
        jr c, fm_check      ; this one may start the leader instead
        djnz fm_run
        ld hl, 0            ; a leader: the sum of MEAN more pulses
        ld b, MEAN
fm_sum: call pulse
        call similar
        jr c, fm_check
        add hl, de
        djnz fm_sum
fm_mean:                    ; threshold = 1.5 x sum / 64 = sum x 3 / 128
        srl h
        rr l
        ld d, h
        ld e, l
        srl d
        rr e
        add hl, de
        ld b, 5
fm_div: srl h
        rr l
        djnz fm_div
        ld (ix + V_THRESH), l
        ld (ix + V_THRESH + 1), h
        srl h               ; a pulse below 3/4 of the mean is no part of this leader
        rr l
        ld (ix + V_SHORTEST), l
        ld (ix + V_SHORTEST + 1), h
        ld hl, 0
        ld (silent), hl
        call pulse          ; the one that this work has cut short
fm_leader:                  ; the leader goes on until its mark
        in a, (PPI_B)
        rla
        jp nc, fail         ; BREAK
        call mark_bit
        jr nc, fm_leader
        ld c, 1
fm_long:
        call mark_bit
        jr nc, fm_longs
        inc c
        jr nz, fm_long
        jp fm_search
fm_longs:                   ; C long pulses, then a short one
        ld a, (ix + V_WANT)
        cp HDRMARK
        ld a, c
        jr z, fm_hdr
        cp HDRMARK - 10
        jp nc, fail         ; the next file's header where the body should be
        cp BODMARK - 10
        jp c, fm_search
        jr fm_shorts
fm_hdr: cp HDRMARK - 10
        jp c, fm_search     ; a body's mark: its file is not the one looked for
        cp HDRMARK + 11
        jp nc, fm_search
fm_shorts:
        ld c, 1
fm_short:
        call mark_bit
        jr c, fm_last
        inc c
        jr nz, fm_short
        jp fm_search
fm_last:                    ; the mark's last long pulse: as many short ones as long ones
        ld a, (ix + V_WANT)
        sub 11
        cp c
        jp nc, fm_search    ; fewer than the long ones less 10
        add a, 21
        cp c
        jp c, fm_search     ; more than the long ones and 10
        ret

; The signal was lost while searching: a silent stretch of the tape.
fm_lost:
        ld hl, (silent)
        inc hl
        ld (silent), hl
        ld de, SILENCE
        or a
        sbc hl, de
        jp nc, fail
        jp fm_search

; A pulse of the leader or the mark: as get_bit, but one shorter than the leader's pulses
; starts the search again.
mark_bit:
        call get_bit
        ld a, e
        sub (ix + V_SHORTEST)
        ld a, d
        sbc a, (ix + V_SHORTEST + 1)
        jr nc, mb_bit
        ld sp, (lost_sp)
        jp fm_search
mb_bit: ld a, e             ; the carry of get_bit again
        sub (ix + V_THRESH)
        ld a, d
        sbc a, (ix + V_THRESH + 1)
        ccf
        ret

; Carry when DE lies outside the leader's bounds.
similar:
        ld a, (ix + V_UPPER)
        sub e
        ld a, (ix + V_UPPER + 1)
        sbc a, d
        ret c
        ld a, e
        sub (ix + V_LOWER)
        ld a, d
        sbc a, (ix + V_LOWER + 1)
        ret

; BC bytes to HL, then the checksum; any fault fails the load.
read_block:
        push hl
        ld hl, fail
        ld (lost), hl
        pop hl
        exx
        ld hl, 0            ; HL': the 1 bits of the block
        exx
rb_next:
        ld a, b
        or c
        jr z, rb_sum
        call read_byte
        ld (hl), a
        inc hl
        dec bc
        jr rb_next
rb_sum: exx
        ld (ones), hl
        exx
        call read_byte
        ld h, a
        call read_byte
        ld l, a
        ld de, (ones)
        or a
        sbc hl, de
        jp nz, fail
        ret

; A = the next byte: a long start pulse, then 8 bits; its 1 bits are counted in HL'.
read_byte:
        push bc
        call get_bit
        jp nc, fail
        ld b, 8
rd_bit: call get_bit
        jr nc, rd_shift
        exx
        inc hl
        exx
rd_shift:
        rl c
        djnz rd_bit
        ld a, c
        pop bc
        ret

lost:   dw fail             ; where a lost signal goes, with the stack of lost_sp
lost_sp:
        dw STACK
silent: dw 0                ; signal lost while searching, in a row
ones:   dw 0

V_LOWER         equ 0
V_UPPER         equ 2
V_THRESH        equ 4
V_SHORTEST      equ 6
V_WANT          equ 8
vars:   ds 9
