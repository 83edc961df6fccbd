s = 'a

b' z = q