g1 x1
;G0 Z4 (up)
G1 X#1 Y[1+2]
O100 sub
o<a> call
X1 ) Y2
G0 A90 M2
