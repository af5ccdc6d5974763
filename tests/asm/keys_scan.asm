; Looks at the letter keys (rows 4-7) through the PIO once every 16 ms or so, as a program's
; keyboard routine does between its other work, and writes each letter that went down since
; the last look into text VRAM from D000h (80 columns). Runs from 0000h forever.
;@mzt load=0000h exec=0000h name=KEYSCAN
old     equ 9000h               ; rows 4-7 as the last look read them (0 = down)
cursor  equ 9004h               ; where the next letter goes
vram    equ 0D000h

        org 0000h
start:  di
        ld sp,0C000h
        ld a,0Fh                ; PIO A: output
        out (0E9h),a
        ld a,0CFh               ; PIO B: no key interrupt
        out (0EBh),a
        ld a,0F0h               ; text window at D000h, 80 columns
        out (0E8h),a
        ld hl,vram              ; a clear screen
        ld de,vram+1
        ld bc,80*25-1
        ld (hl),0
        ldir
        ld hl,old
        ld b,4
fill:   ld (hl),0FFh
        inc hl
        djnz fill
        ld hl,vram
        ld (cursor),hl

look:   ld c,4                  ; row
row:    ld a,c
        or 0F0h                 ; the window stays, bit 4 selects one row
        out (0E8h),a
        in a,(0EAh)
        ld e,a                  ; now
        ld hl,old-4
        ld b,0
        add hl,bc
        ld d,(hl)               ; before
        ld (hl),e
        ld a,e
        cpl
        and d                   ; keys that went down since the last look
        ld d,a
        ld a,c                  ; the letter of bit 0: 40h + (row - 4) * 8
        sub 4
        add a,a
        add a,a
        add a,a
        add a,40h
        ld b,a
bits:   ld a,d
        or a
        jr z,nextrow
        srl d
        jr nc,nextbit
        ld hl,(cursor)
        ld (hl),b
        inc hl
        ld (cursor),hl
nextbit:
        inc b
        jr bits
nextrow:
        inc c
        ld a,c
        cp 8
        jr c,row
        ld bc,2450              ; about 16 ms at 4 MHz until the next look
wait:   dec bc
        ld a,b
        or c
        jr nz,wait
        jr look
