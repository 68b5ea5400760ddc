// The stand-in services live in the folders beside this file.
