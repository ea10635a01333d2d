(Arcs for the lossy-line bench: contoured G02 and G03 that join, a full circle,)
(a helix, an arc in the XZ plane, and the rapids between them)
G20 G17 G90
G00 X4 Y4 Z0.2
G01 Z-0.05 F20
M21
G01 X5 F40
G02 X6 Y3 I0 J-1
G03 X7 Y2 I1 J0
G01 Y1.5
G02 X7 Y1.5 I-0.5 J0
G03 X6 Y1.5 Z-0.15 I-0.5 J0
G01 X5
G18 G03 X4.5 Z-0.15 I-0.25 K0
G17 G01 Y2
M22
G00 Z0.2
G00 X0 Y0
M30
