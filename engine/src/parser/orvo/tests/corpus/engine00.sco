ampenv = maketable("line", 1000, 0,1, 1,0)
MMODALBAR(0, 0.02, 7500*ampenv, cpsmidi(64), 0.1, 0.5, 0, 0.5)
