// Counts the files it was included into.
SET marks += 1
