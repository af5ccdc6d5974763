; Fills memory for the speed measurements: selects the window from the parameters at 0A000h,
; then stores 55h into (pages x 256) bytes from the start address, repeats times, and halts.
;   0A000h start address, 0A002h pages, 0A003h repeats, 0A004h port E8h value, 0A005h port F7h
;@mzt load=1000h exec=1000h name=FILL
params  equ 0A000h

        org 1000h
start:  ld sp,params
        ld a,(params+5)
        out (0F7h),a
        ld a,(params+4)
        out (0E8h),a
        ld a,(params+3)
        ld c,a
again:  ld hl,(params)
        ld a,(params+2)
        ld d,a
        ld a,55h
page:   ld b,0
fill:   ld (hl),a
        inc hl
        djnz fill
        dec d
        jr nz,page
        dec c
        jr nz,again
        halt
        jr $
