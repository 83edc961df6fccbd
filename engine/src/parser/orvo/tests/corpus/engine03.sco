bus_config("MMODALBAR", "aux 0 out")
MMODALBAR(0, 0.02, 5000, 330, 0.5, 0.5, 1)
bus_config("MMODALBAR", "out 0-1")
