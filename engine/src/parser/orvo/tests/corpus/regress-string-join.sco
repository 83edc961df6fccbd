s = ""
for (i = 0; i < 5000; i += 1) { s = s + "abcdefghij" }
