// The state numbers come from STATE_WHICH_SAYS in the component.
EXTEND_BOTTOM ~SHOPKP~ %goodbye%
  IF ~Global("xy_nobody","GLOBAL",%nobody%)~ THEN REPLY #8 EXIT
END
