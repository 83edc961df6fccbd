t = maketable("line", 1000, 0,1,1,0)
for (i = 0; i < 40; i += 1) { t = modtable(t, "concat", t) }
