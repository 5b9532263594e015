// A sample mod for the sample game: the shopkeeper of SHOPKP.DLG learns a rumour, and his
// apprentice gets a dialogue of his own. The texts come from shopkeeper.tra.

EXTEND_BOTTOM SHOPKP 0
  IF ~~ THEN REPLY @1 GOTO rumour
END

APPEND SHOPKP
  IF ~~ THEN BEGIN rumour
    SAY @2 = @3
    IF ~~ THEN EXTERN SHOPAPP greet
  END
END

BEGIN SHOPAPP

IF ~~ THEN BEGIN greet
  SAY @4
  IF ~~ THEN REPLY ~Show me your wares.~ /* an existing string: reused */ EXIT
  IF ~~ THEN REPLY @5 EXIT
END
