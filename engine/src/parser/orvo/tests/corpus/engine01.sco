w = maketable("wave", 1000, "sine")
l = makeLFO(w, 5, 0.1, 0.9)
MMODALBAR(0, 0.02, 10000, 440 + l*20, 0.7, l, 2, l)
