; Run from tape (at 0000h): stores a boot program into the S-RAM board through its ports F8h-FAh (address high, address
; low, data with the address stepping) and halts. The boot program is what the internal IPL's
; S-RAM boot ("/" key) copies to 0000h and runs: its first byte is 00h, as the IPL's probe of
; the board expects, and it writes a line into text VRAM (the window at D000h that a reset
; leaves). It only uses addresses relative to its start, so it runs where the boot puts it.
;@mzt load=0000h exec=0000h name=SRAMSTORE
        org 0000h
start:  di
        xor a
        out (0F8h),a            ; address 0000h
        out (0F9h),a
        ld hl,image
        ld b,image_end-image
store:  ld a,(hl)
        out (0FAh),a
        inc hl
        djnz store
        halt

image:  nop
        di
        ld hl,msg-image
        ld de,0D000h+160        ; row 2 of the 80 columns the boot leaves
        ld bc,msg_end-msg
        ldir
        halt
msg:    db "BOOTED FROM S-RAM"
msg_end:
image_end:
