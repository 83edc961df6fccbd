r = makerandom("linear", 10, 200, 800, 1)
f = makefilter(r, "smooth", 50)
MMODALBAR(0, 0.03, 5000, f, 0.5, 0.5, 4)
