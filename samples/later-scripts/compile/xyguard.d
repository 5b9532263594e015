BEGIN ~XYGUARD~

IF ~Global("%flag%","GLOBAL",%chapter%)~ THEN BEGIN halt
  SAY @1
  IF ~~ THEN REPLY @2 EXIT
END
