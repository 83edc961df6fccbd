t = maketable("line", 1000, 0,1,1,0)
for (i = 0; i < 100000; i += 1) { t = makefilter(t, "clip", 0) }
MMODALBAR(0, 0.05, t, 440, 0.5, 0.5, 0, 0.5)
t = 0
