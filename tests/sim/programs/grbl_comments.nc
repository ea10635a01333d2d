; grbl job: a rounded rectangle, millimetres
G21 ; millimetres
G90 ; absolute
M3 S8000 ; spindle on
G0 Z5 ; clear the clamps
G0 X0 Y0
G1 Z-0.5 F200 ; plunge
G1 X30 Y0 F900
G1 X30 Y15
G3 X15 Y30 I-15 J0 ; corner
G1 X0 Y30
G1 X0 Y0
G0 Z5 ; retract
M5 ; spindle off
G53 G0 Z0 ; to the top, machine coordinates
M30
