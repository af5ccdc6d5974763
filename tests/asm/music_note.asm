; Run from tape (at 0000h): plays one note on the CMU-800 music unit's channel 1 for 100 edges
; of the unit's tempo clock (half a second at 120 beats a minute), then keys it off and halts.
; Note value 24h is MIDI note 60, middle C (261.6 Hz). A channel takes its latched note on a
; falling edge of bit 0 of port 9Ah, whose bits 1-3 name the channel; the high nibble of 9Ah
; reads the tempo clock.
;@mzt load=0000h exec=0000h name=MUSICNOTE
        org 0000h
start:  di
        ld a,24h                ; key on, note 24h
        out (98h),a
        call strobe
        ld b,100
wait:   in a,(9Ah)              ; the clock as it stands
        and 0F0h
        ld c,a
change: in a,(9Ah)              ; until it changes
        and 0F0h
        cp c
        jr z,change
        djnz wait
        ld a,0A4h               ; key off
        out (98h),a
        call strobe
        halt

strobe: ld a,03h                ; bit 0 high, channel 1
        out (9Ah),a
        ld a,02h                ; and the falling edge
        out (9Ah),a
        ret
