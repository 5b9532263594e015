// A greeting whose text comes from greeting.tra of the chosen language.
BEGIN ~LBGREET~
IF ~True()~ THEN BEGIN greet
  SAY @1
  IF ~~ THEN EXIT
END
