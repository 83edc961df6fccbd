t = maketable("spline", "nonorm", 100, 0,0, 1,1, 2,-1, 3,0)
c = makeconverter(t, "ampdb")
m = modtable(t, "reverse")
print(tablelen(t), samptable(t, "nointerp", 99), tablemax(m))
