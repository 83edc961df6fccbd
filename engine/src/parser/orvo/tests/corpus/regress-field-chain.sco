t = maketable("line", 1000, 0,1,1,0)
for (i = 0; i < 1000000; i += 1) { t = t * 1 }
t = 0
