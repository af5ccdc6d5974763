; Leaves every register the information page shows at a known value and halts at 1040h:
;   AF A55A  BC 1122  DE 3344  HL 5566  IX ABCD  IY EF01  SP 7FF0  PC 1041 (past the HALT)
;   AF' C3D4 BC' 8899 DE' AABB HL' CCDD
;   R 4Fh: LD R,A with 40h leaves 42h (the instruction's own two fetches count after it),
;   then 13 opcode and prefix fetches up to and including the HALT.
;@mzt load=1000h exec=1000h name=REGISTERS
        org 1000h
start:  ld sp,0F00h
        ld bc,0C3D4h
        push bc
        pop af
        ld bc,8899h
        ld de,0AABBh
        ld hl,0CCDDh
        exx
        ex af,af'
        ld a,40h
        ld r,a                  ; R 42h
        ld bc,0A55Ah            ; 43h
        push bc                 ; 44h
        pop af                  ; 45h
        ld bc,1122h             ; 46h
        ld de,3344h             ; 47h
        ld hl,5566h             ; 48h
        ld ix,0ABCDh            ; 4Ah
        ld iy,0EF01h            ; 4Ch
        ld sp,7FF0h             ; 4Dh
        jp done                 ; 4Eh

        org 1040h
done:   halt                    ; 4Fh
