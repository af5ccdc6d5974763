; Reads the keyboard through the PIO and echoes the MZ code of every key stroke into text VRAM
; (80 columns, window at D000h), as a line-input routine would: SHIFT counts while held, GRPH
; and kana toggle on each press and both go off at CR, GRPH pressed with CTRL gives 7Fh, and
; CR moves to the start of the next row. Rows 3-10 are decoded through one 64-byte table per
; mode (plain, SHIFT, GRPH, SHIFT+GRPH, kana, SHIFT+kana). Runs from 0000h forever.
;@mzt load=0000h exec=0000h name=PASTEECHO
old     equ 9000h               ; the rows as the last pass read them (0 = down)
modes   equ 9010h               ; bit 0 GRPH on, bit 1 kana on
cursor  equ 9012h               ; where the next code goes
count   equ 9014h               ; codes echoed so far
line    equ 9016h               ; the start of the cursor's row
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
        ld b,12
fill:   ld (hl),0FFh
        inc hl
        djnz fill
        xor a
        ld (modes),a
        ld (count),a
        ld hl,vram
        ld (cursor),hl
        ld (line),hl

pass:   ld c,0                  ; row
row:    ld a,c
        or 0F0h                 ; the window stays, bit 4 selects one row
        out (0E8h),a
        in a,(0EAh)
        ld e,a                  ; now
        ld hl,old
        ld b,0
        add hl,bc
        ld d,(hl)               ; before
        ld (hl),e
        ld a,e
        cpl
        and d                   ; keys that went down since the last pass
        jr z,nextrow
        ld b,0                  ; bit number
bits:   srl a
        jr nc,nextbit
        push af
        push bc
        push de
        call stroke
        pop de
        pop bc
        pop af
nextbit:
        inc b
        or a
        jr nz,bits
nextrow:
        inc c
        ld a,c
        cp 12
        jr c,row
        jr pass

; A key went down: row C, bit B; E is the row as read now.
stroke: ld a,c
        cp 11
        jr z,modekey
        sub 3
        ret c                   ; rows 0-2: no codes here
        cp 8
        ret nc
        add a,a
        add a,a
        add a,a
        add a,b
        ld e,a                  ; key index 0-63
        ld d,0
        ld hl,modes
        ld a,(old+11)
        cpl
        rrca
        rrca
        and 1                   ; 1 while SHIFT is held
        bit 1,(hl)
        jr z,nokana
        add a,4
        jr column
nokana: bit 0,(hl)
        jr z,column
        add a,2
column: ld hl,table
        or a
        jr z,look
        ld b,a
add64:  ld a,l
        add a,64
        ld l,a
        jr nc,nocarry
        inc h
nocarry:
        djnz add64
look:   add hl,de
        ld a,(hl)
        or a
        ret z
        jr echo

modekey:
        ld a,b
        or a
        jr nz,kana
        bit 1,e                 ; CTRL down with GRPH: the 7Fh key
        ld a,7Fh
        jr z,echo
        ld a,(modes)
        xor 1
        ld (modes),a
        ret
kana:   cp 3
        ret nz
        ld a,(modes)
        xor 2
        ld (modes),a
        ret

echo:   ld hl,count
        inc (hl)
        cp 0Dh
        jr z,newline
        ld hl,(cursor)
        ld (hl),a
        inc hl
        ld (cursor),hl
        ret
newline:
        xor a
        ld (modes),a
        ld hl,(line)
        ld de,80
        add hl,de
        ld (line),hl
        ld (cursor),hl
        ret

table:
; plain
        db 01Ah,020h,00Dh,000h,000h,000h,000h,000h  ; row 3
        db 02Fh,041h,042h,043h,044h,045h,046h,047h  ; row 4
        db 048h,049h,04Ah,04Bh,04Ch,04Dh,04Eh,04Fh  ; row 5
        db 050h,051h,052h,053h,054h,055h,056h,057h  ; row 6
        db 058h,059h,05Ah,05Eh,05Ch,03Fh,02Eh,02Ch  ; row 7
        db 030h,031h,032h,033h,034h,035h,036h,037h  ; row 8
        db 038h,039h,03Ah,03Bh,02Dh,040h,05Bh,000h  ; row 9
        db 05Dh,000h,000h,000h,000h,000h,000h,000h  ; row 10
; SHIFT
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 3
        db 084h,061h,062h,063h,064h,065h,066h,067h  ; row 4
        db 068h,069h,06Ah,06Bh,06Ch,06Dh,06Eh,06Fh  ; row 5
        db 070h,071h,072h,073h,074h,075h,076h,077h  ; row 6
        db 078h,079h,07Ah,07Eh,07Ch,082h,03Eh,03Ch  ; row 7
        db 05Fh,021h,022h,023h,024h,025h,026h,027h  ; row 8
        db 028h,029h,02Ah,02Bh,03Dh,060h,07Bh,000h  ; row 9
        db 07Dh,000h,000h,000h,000h,000h,000h,000h  ; row 10
; GRPH
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 3
        db 083h,098h,088h,086h,09Ah,09Eh,09Bh,099h  ; row 4
        db 080h,089h,090h,08Dh,08Fh,091h,094h,08Ch  ; row 5
        db 08Bh,097h,09Fh,096h,09Ch,08Ah,087h,095h  ; row 6
        db 085h,09Dh,08Eh,000h,000h,081h,000h,0FFh  ; row 7
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 8
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 9
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 10
; SHIFT+GRPH
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 3
        db 000h,0E1h,0E2h,0E3h,0E4h,0E5h,0E6h,0E7h  ; row 4
        db 0E8h,0E9h,0EAh,0EBh,0ECh,0EDh,0EEh,0EFh  ; row 5
        db 0FAh,0FBh,0FCh,0FDh,0FEh,092h,0A0h,0A4h  ; row 6
        db 0A5h,0B0h,0E0h,000h,000h,000h,000h,000h  ; row 7
        db 0F0h,0F1h,0F2h,0F3h,0F4h,0F5h,0F6h,0F7h  ; row 8
        db 0F8h,0F9h,000h,000h,000h,000h,000h,000h  ; row 9
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 10
; kana
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 3
        db 0D2h,0C1h,0BAh,0BFh,0BCh,0B2h,0CAh,0B7h  ; row 4
        db 0B8h,0C6h,0CFh,0C9h,0D8h,0D3h,0D0h,0D7h  ; row 5
        db 0BEh,0C0h,0BDh,0C4h,0B6h,0C5h,0CBh,0C3h  ; row 6
        db 0BBh,0DDh,0C2h,0CDh,0A6h,0DBh,0D9h,0C8h  ; row 7
        db 0DCh,0C7h,0CCh,0B1h,0B3h,0B4h,0B5h,0D4h  ; row 8
        db 0D5h,0D6h,0B9h,0DAh,0CEh,0DEh,0DFh,000h  ; row 9
        db 0D1h,000h,000h,000h,000h,000h,000h,000h  ; row 10
; SHIFT+kana
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 3
        db 000h,000h,000h,000h,000h,0A8h,000h,000h  ; row 4
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 5
        db 000h,000h,000h,000h,000h,000h,000h,000h  ; row 6
        db 000h,000h,0AFh,000h,000h,000h,0A1h,000h  ; row 7
        db 000h,000h,000h,0A7h,0A9h,0AAh,0ABh,0ACh  ; row 8
        db 0ADh,0AEh,000h,000h,000h,000h,0A2h,000h  ; row 9
        db 0A3h,000h,000h,000h,000h,000h,000h,000h  ; row 10
