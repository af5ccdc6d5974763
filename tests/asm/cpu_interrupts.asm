; Interrupt mode 2 through the slice loop: every request runs the service routine, which
; counts it in memory and reports the count on port 10h; the main loop sleeps in HALT.
;@mzt load=1000h exec=1000h name=CPUINT
        org 1000h
start:  di
        ld sp, 0F000h
        ld a, high vectors
        ld i, a
        im 2
        xor a
        ld (count), a
        ei
idle:   halt
        jr idle

service:
        push af
        ld a, (count)
        inc a
        ld (count), a
        out (10h), a
        pop af
        ei
        reti

count:  db 0

        org 1100h
vectors:
        dw 0, 0, service        ; vector byte 04h
