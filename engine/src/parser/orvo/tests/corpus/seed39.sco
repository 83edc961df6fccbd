include /nonexistent/file.sco
x = 1