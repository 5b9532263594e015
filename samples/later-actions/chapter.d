// Expanded before it is read: the chapter comes from the installer's variable.
BEGIN LATERACT
IF ~Global("Chapter","GLOBAL",%chapter%)~ THEN BEGIN 0
  SAY @20
  IF ~~ THEN EXIT
END
