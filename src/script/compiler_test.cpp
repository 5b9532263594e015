// The worked examples compiled and decompiled byte for byte.
#include <gtest/gtest.h>

#include "script/script_test_fixtures.h"

namespace tazel {
namespace {

using namespace fixtures;

struct Example {
  const char* name;
  std::string source;
  std::string compiled;
  // The text the compiled form decompiles to; the source itself when empty.
  std::string decompiled;
};

const Example k_examples[] = {
    {"negation and a packed variable",
     R"(IF
  !Global("xy_met","GLOBAL",0)
  See(Player1)
THEN
  RESPONSE #100
    SetGlobal("xy_met","GLOBAL",1)
END
)",
     R"(SC
CR
CO
TR
16399 0 1 0 0 "GLOBALxy_met" "" OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
TR
TR
16412 0 0 0 0 "" "" OB
0 0 0 0 0 0 0 21 0 0 0 0 ""OB
TR
CO
RS
RE
100AC
30OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
1 0 0 0 0"GLOBALxy_met" "" AC
RE
RS
CR
SC
)",
     ""},
    {"OR, IDS fields, nested objects and two integer slots",
     R"(IF
  OR(2)
    See([ENEMY.0.0.MAGE_ALL])
    See(NearestEnemyOf(Myself))
  CheckStatGT(Myself,9,LEVEL)
THEN
  RESPONSE #100
    Spell(LastSeenBy(Myself),WIZARD_MAGIC_MISSILE)
END
)",
     R"(SC
CR
CO
TR
16521 2 0 0 0 "" "" OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
TR
TR
16412 0 0 0 0 "" "" OB
255 0 0 202 0 0 0 0 0 0 0 0 ""OB
TR
TR
16412 0 0 0 0 "" "" OB
0 0 0 0 0 0 0 1 12 0 0 0 ""OB
TR
TR
16453 9 0 34 0 "" "" OB
0 0 0 0 0 0 0 1 0 0 0 0 ""OB
TR
CO
RS
RE
100AC
31OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 1 18 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
2112 0 0 0 0"" "" AC
RE
RS
CR
SC
)",
     ""},
    {"an unpacked timer, weighted responses, ActionOverride, a point and a translation",
     R"(IF
  GlobalTimerExpired("xy_timer","LOCALS")
THEN
  RESPONSE #70
    ActionOverride("xyguard",MoveToPoint([1024.768]))
    SetGlobalTimer("xy_timer","LOCALS",ONE_DAY)
  RESPONSE #30
    DisplayStringHead(Myself,@12)
END
)",
     R"(SC
CR
CO
TR
16448 0 0 0 0 "xy_timer" "LOCALS" OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
TR
CO
RS
RE
70AC
23OB
0 0 0 0 0 0 0 0 0 0 0 0 "xyguard"OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
0 1024 768 0 0"" "" AC
AC
115OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
7200 0 0 0 0"LOCALSxy_timer" "" AC
RE
RE
30AC
269OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 1 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
74000 0 0 0 0"" "" AC
RE
RS
CR
SC
)",
     R"(IF
  GlobalTimerExpired("xy_timer","LOCALS")
THEN
  RESPONSE #70
    ActionOverride("xyguard",MoveToPoint([1024.768]))
    SetGlobalTimer("xy_timer","LOCALS",ONE_DAY)
  RESPONSE #30
    DisplayStringHead(Myself,74000)
END
)"},
    {"a shared id chosen by slots, a scope-first pair and a negative point",
     R"(IF
  True()
THEN
  RESPONSE #100
    SpellRES("xyspell",Player1)
    SaveObjectLocation("LOCALS","xy_home",Myself)
    CreateCreature("xyimp",[-1.-1],0)
END
)",
     R"(SC
CR
CO
TR
16419 0 0 0 0 "" "" OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
TR
CO
RS
RE
100AC
31OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 21 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
0 0 0 0 0"xyspell" "" AC
AC
245OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 1 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
0 0 0 0 0"LOCALSxy_home" "" AC
AC
7OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 ""OB
0 -1 -1 0 0"xyimp" "" AC
RE
RS
CR
SC
)",
     ""},
};

class WorkedExamples : public ScriptTest {};

TEST_F(WorkedExamples, CompileAndDecompileByteForByte) {
  translations[12] = 74000;
  for (const Example& example : k_examples) {
    use(example_ids());
    SCOPED_TRACE(example.name);
    ScriptRun compiled = compile(example.source);
    EXPECT_EQ("", compiled.error) << compiled.printed;
    EXPECT_EQ(example.compiled, compiled.output);
    ScriptRun decompiled = decompile(example.compiled);
    EXPECT_EQ("", decompiled.printed);
    const std::string& text = example.decompiled.empty() ? example.source : example.decompiled;
    EXPECT_EQ(text + "\n", decompiled.output);
    EXPECT_EQ(example.compiled, compile(decompiled.output).output);
  }
}

TEST_F(WorkedExamples, TormentObjectsAndTriggerPoints) {
  use(torment_ids(), ScriptFormat::Torment);
  const std::string source = R"(IF
  NearLocation(Protagonist,[500.600],10)
  !Faction(Protagonist,DUSTMEN)
THEN
  RESPONSE #100
    ChangeFaction(Protagonist,DUSTMEN)
END
)";
  const std::string compiled = R"(SC
CR
CO
TR
16501 10 0 0 0 [500,600] "" "" OB
0 0 0 0 0 0 0 0 0 27 0 0 0 0 [-1.-1.-1.-1] ""OB
TR
TR
16538 2 1 0 0 [0,0] "" "" OB
0 0 0 0 0 0 0 0 0 27 0 0 0 0 [-1.-1.-1.-1] ""OB
TR
CO
RS
RE
100AC
268OB
0 0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] ""OB
OB
0 0 0 0 0 0 0 0 0 27 0 0 0 0 [-1.-1.-1.-1] ""OB
OB
0 0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] ""OB
2 0 0 0 0"" "" AC
RE
RS
CR
SC
)";
  ScriptRun run = compile(source);
  EXPECT_EQ("", run.error) << run.printed;
  EXPECT_EQ(compiled, run.output);
  EXPECT_EQ(source + "\n", decompile(compiled).output);
}

}  // namespace
}  // namespace tazel
