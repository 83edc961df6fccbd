# hash
y = 1