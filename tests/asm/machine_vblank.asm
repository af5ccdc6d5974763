; Waits for the end of a vertical blank (port E1h bit 0 = 1), then for the start of the
; next one (bit 0 = 0), and halts there: the test reads the clock at the halt.
;@mzt load=1000h exec=1000h name=VBLANK
        org 1000h
start:  ld sp,0A000h
visible:
        in a,(0E1h)
        rra
        jr nc,visible
blank:  in a,(0E1h)
        rra
        jr c,blank
        halt
        jr $
