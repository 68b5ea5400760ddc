// The design system's widgets live in the folders beside this file.
