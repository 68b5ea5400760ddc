// The application's modules live in the folders beside this file.
