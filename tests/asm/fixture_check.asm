; Checks the fixture pipeline itself: two ORG blocks with a gap that pasmo fills with zeros.
;@mzt load=1200h exec=1203h name=FIXTURE
        org 1200h
        db 0AAh, 55h, 0C3h
start:  ld a, low start
        ld b, high start
        halt
        org 1210h
        db 'END'
