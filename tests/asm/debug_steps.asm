; For the debugger: a call two levels deep, a block copy and a counting loop, then a halt.
; Started from 0000h as a memory image. The addresses are fixed (the tests name them): keep
; the layout.
;@mzt load=0000h exec=0000h name=DEBUG
        org 0000h
start:  ld sp,8000h     ; 0000h
        ld a,3Eh        ; 0003h
        call outer      ; 0005h
after:  ld hl,2000h     ; 0008h
        ld de,2100h     ; 000Bh
        ld bc,0010h     ; 000Eh
        ldir            ; 0011h
        ld a,7          ; 0013h
loop:   inc a           ; 0015h
        cp 10h          ; 0016h
        jr nz,loop      ; 0018h
        halt            ; 001Ah
        jr $            ; 001Bh
outer:  push af         ; 001Dh
        ld a,1          ; 001Eh
        call inner      ; 0020h
        pop af          ; 0023h
        ret             ; 0024h
inner:  inc a           ; 0025h
        ret             ; 0026h
