; Run from tape (at 0000h): reads the first record's data block from the Quick Disk board as the
; MZ-1E18's software does it through the SIO at D0h-D3h (motor on, wait for ready, receive the
; start of the medium, the first header block and the first data block), copies the body into
; text VRAM from D000h (the top row), switches the motor off and halts. Without a medium it
; writes "NO QD" instead.
;@mzt load=0000h exec=0000h name=QDREAD
        org 0000h
start:  di
        ld sp,0C000h
        ld hl,mton              ; motor on
        call writes
        ld hl,qdrdy             ; wait for ready: D2h reads 08h with a medium
        call writes
        in a,(0D2h)
        cp 08h
        jr nz,nomedia
        ld b,3                  ; start of the medium, header block, data block
next:   ld hl,rx8bit
        call writes
        djnz next
        in a,(0D0h)             ; the block's first read: 08h
        in a,(0D0h)             ; data block mark (05h or 07h)
        in a,(0D0h)             ; size, low byte first
        ld c,a
        in a,(0D0h)
        ld b,a
        ld hl,0D000h
copy:   ld a,b
        or c
        jr z,done
        in a,(0D0h)
        ld (hl),a
        inc hl
        dec bc
        jr copy
done:   ld hl,mtoff             ; motor off
        call writes
        halt
nomedia:
        ld hl,nomsg
        ld de,0D000h
        ld bc,5
        ldir
        halt

; Writes the (port, value) pairs at HL up to a port of 0.
writes: ld a,(hl)
        or a
        ret z
        push bc
        ld c,a
        inc hl
        ld a,(hl)
        inc hl
        out (c),a
        pop bc
        jr writes

mton:   db 0D3h,05h, 0D3h,80h, 0D2h,10h, 0
qdrdy:  db 0D3h,02h, 0D3h,81h, 0D3h,02h, 0D2h,10h, 0
rx8bit: db 0D2h,06h, 0D2h,16h, 0D2h,07h, 0D2h,16h, 0
mtoff:  db 0D2h,05h, 0D2h,60h, 0D3h,05h, 0
nomsg:  db "NO QD"
