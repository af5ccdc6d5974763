; Drives the floppy disk controller the way a disk utility does, on drive 1:
; formats cylinder 2 side 1 with Write track (16 sectors of 256 bytes filled with E5h),
; writes sector 3 (bytes 0..255) and sector 7 with a deleted mark (bytes 255..0),
; reads both back, then reads the 16 IDs and one more with Read address until it forces an
; interrupt. Every byte crosses the inverted data bus, so the program complements it.
;
; Results in memory:
;   2F00h  status after Write track     2F01h  after writing sector 3
;   2F02h  after writing sector 7       2F03h  after reading sector 3
;   2F04h  after reading sector 7       2F05h  sector register after Read address
;   2F06h  status after Force interrupt
;   3000h  sector 3 as read   3100h  sector 7 as read   3200h  17 IDs of 6 bytes
        org 1000h

FDC_CMD equ 0D8h
FDC_TRK equ 0D9h
FDC_SEC equ 0DAh
FDC_DAT equ 0DBh
FDC_DRV equ 0DCh
FDC_SID equ 0DDh

start:  ld sp, 0F000h
        ld a, 84h               ; motor on, drive enable, drive 0
        out (FDC_DRV), a
        xor a
        out (FDC_SID), a
        ld a, 00h               ; Restore, 6 ms steps
        call command
        call wait_idle
        ld a, 0FFh xor 2          ; Seek to cylinder 2
        out (FDC_DAT), a
        ld a, 10h
        call command
        call wait_idle
        ld a, 1                 ; side 1: track index 5
        out (FDC_SID), a

; --- Write track --------------------------------------------------------------------------
        ld a, 0F0h
        call command
        ld b, 80
        ld a, 4Eh
        call put_run
        ld e, 1                 ; sector number
fmt_sector:
        ld b, 12
        xor a
        call put_run
        ld b, 3
        ld a, 0F5h
        call put_run
        ld a, 0FEh
        call put
        ld a, 2                 ; C
        call put
        ld a, 1                 ; H
        call put
        ld a, e                 ; R
        call put
        ld a, 1                 ; N: 256 bytes
        call put
        ld a, 0F7h              ; the controller writes the ID's CRC
        call put
        ld b, 22
        ld a, 4Eh
        call put_run
        ld b, 12
        xor a
        call put_run
        ld b, 3
        ld a, 0F5h
        call put_run
        ld a, 0FBh
        call put
        ld b, 0                 ; 256 bytes of E5h
        ld a, 0E5h
        call put_run
        ld a, 0F7h
        call put
        ld b, 24
        ld a, 4Eh
        call put_run
        inc e
        ld a, e
        cp 17
        jr nz, fmt_sector
fmt_fill:                       ; gap bytes until the controller has the whole track
        in a, (FDC_CMD)
        cpl
        bit 0, a
        jr z, fmt_done
        bit 1, a
        jr z, fmt_fill
        ld a, 0FFh xor 4Eh
        out (FDC_DAT), a
        jr fmt_fill
fmt_done:
        ld (2F00h), a

; --- Write sectors ------------------------------------------------------------------------
        ld a, 0FFh xor 3
        out (FDC_SEC), a
        ld a, 0A0h
        call command
        ld hl, 0
wr3:    ld a, l
        call put
        inc l
        jr nz, wr3
        call wait_idle
        ld (2F01h), a

        ld a, 0FFh xor 7
        out (FDC_SEC), a
        ld a, 0A1h              ; Write sector with a deleted data mark
        call command
        ld l, 0FFh
wr7:    ld a, l
        call put
        dec l
        ld a, l
        cp 0FFh
        jr nz, wr7
        call wait_idle
        ld (2F02h), a

; --- Read them back -----------------------------------------------------------------------
        ld a, 0FFh xor 3
        out (FDC_SEC), a
        ld a, 80h
        call command
        ld hl, 3000h
        ld bc, 256
        call get_block
        call wait_idle
        ld (2F03h), a

        ld a, 0FFh xor 7
        out (FDC_SEC), a
        ld a, 80h
        call command
        ld hl, 3100h
        ld bc, 256
        call get_block
        call wait_idle
        ld (2F04h), a

; --- Read address -------------------------------------------------------------------------
        ld a, 0C0h
        call command
        ld hl, 3200h
        ld bc, 17 * 6
        call get_block
        ld a, 0D0h              ; Force interrupt ends it
        call command
        in a, (FDC_SEC)
        cpl
        ld (2F05h), a
        in a, (FDC_CMD)
        cpl
        ld (2F06h), a
        halt

; Writes the command in A.
command:
        cpl
        out (FDC_CMD), a
        ret

; Waits until the controller is no longer busy; A = true status.
wait_idle:
        in a, (FDC_CMD)
        cpl
        bit 0, a
        jr nz, wait_idle
        ret

; Writes A as the next data byte once the controller asks for it.
put:    push af
put_w:  in a, (FDC_CMD)
        cpl
        bit 1, a
        jr z, put_w
        pop af
        push af
        cpl
        out (FDC_DAT), a
        pop af
        ret

; Writes A, B times (B = 0: 256 times).
put_run:
        call put
        djnz put_run
        ret

; Reads BC data bytes to HL.
get_block:
        in a, (FDC_CMD)
        cpl
        bit 1, a
        jr z, get_block
        in a, (FDC_DAT)
        cpl
        ld (hl), a
        inc hl
        dec bc
        ld a, b
        or c
        jr nz, get_block
        ret

        end
