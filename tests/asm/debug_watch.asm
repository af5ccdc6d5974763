; For the debugger's data breakpoints: a write and a read of main memory, a write through the
; text VRAM window (D000h-DFFFh on the MZ-2000 after a Reset), an OUT and an IN on ports no
; device answers, a PUSH, then interrupts in mode 2 (vector 10h) while it waits in HALT; each
; interrupt writes 99h at 2006h. Started from 0000h as a memory image; the tests name the
; addresses: keep the layout.
;@mzt load=0000h exec=0000h name=WATCH
        org 0000h
start:  ld sp,8000h     ; 0000h
        ld a,41h        ; 0003h
        ld (2005h),a    ; 0005h
        ld b,a          ; 0008h
        ld a,(2005h)    ; 0009h
        ld (0D005h),a   ; 000Ch
        out (50h),a     ; 000Fh
        in a,(51h)      ; 0011h
        ld hl,1234h     ; 0013h
        push hl         ; 0016h
        ld a,high vectors ; 0017h
        ld i,a          ; 0019h
        im 2            ; 001Bh
        ei              ; 001Dh
wait:   halt            ; 001Eh
        jr wait         ; 001Fh
handler: ld a,99h       ; 0021h
        ld (2006h),a    ; 0023h
        ei              ; 0026h
        reti            ; 0027h

        org 0100h
vectors:
        ds 10h
        dw handler
