include /dev/zero
x = 1
