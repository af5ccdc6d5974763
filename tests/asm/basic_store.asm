; Run from tape (at 0000h): puts a two-line BASIC program into main memory as the MZ-1Z001
; interpreter keeps it, a chain of lines from 545Ch (link to the next line, line number, text,
; 0Dh; a link of 0 ends it), and halts. The BASIC file manager's tests save it from there.
;@mzt load=0000h exec=0000h name=BASICSTORE
        org 0000h
text    equ 545Ch
start:  di
        ld hl,program
        ld de,text
        ld bc,program_end-program
        ldir
        halt

program:
line1:  dw line2-program+text
        dw 10
        db "PRINT ",22h,"SAVED BY THE Z80",22h,0Dh
line2:  dw chain_end-program+text
        dw 20
        db "END",0Dh
chain_end:
        dw 0
program_end:
