// The worked examples compiled and decompiled byte for byte.
#include <gtest/gtest.h>

#include "generated_scripts.h"
#include "script/script_test_fixtures.h"
#include "support/random.h"
#include "support/script_files.h"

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

// Adds nothing to the base fixture beyond a suite name; each test picks its own IDS files and
// format.
class WorkedExamples : public ScriptTest {};

TEST_F(WorkedExamples, CompileAndDecompileByteForByte) {
  // The third example writes @12 and expects 74000. The binding is made once, before the loop, so
  // it has to outlast the use() call of each pass.
  translations[12] = 74000;
  for (const Example& example : k_examples) {
    use(example_ids());
    SCOPED_TRACE(example.name);
    ScriptRun compiled = compile(example.source);
    EXPECT_EQ("", compiled.error) << compiled.printed;
    EXPECT_EQ(example.compiled, compiled.output);
    ScriptRun decompiled = decompile(example.compiled);
    EXPECT_EQ("", decompiled.printed);
    // Only the @12 example needs its own text: the bytes hold just the strref, so 74000 comes back
    // as a plain number and the translation reference is lost.
    const std::string& text = example.decompiled.empty() ? example.source : example.decompiled;
    EXPECT_EQ(text + "\n", decompiled.output);
    EXPECT_EQ(example.compiled, compile(decompiled.output).output);
  }
}

// Covers what the Torment layout adds: a point inside each trigger line, and object lines with
// fourteen numbers and a bracketed group of four before the name, where the other examples have
// twelve numbers and a name.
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
  // Protagonist is 27 in the tenth number, the first identifier place after nine fields; in the
  // other layout seven fields come first. NearLocation puts 10 in its first integer and [500.600]
  // in the trigger's point as [500,600]. !Faction stores DUSTMEN as 2 and the negation as 1 in the
  // next number. A trigger without a point still writes [0,0].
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

// The IDS lines of the signature table: the examples' lines and a few more kinds.
std::map<std::string, std::string> table_ids() {
  // Starts from the examples' files and only appends, so each signature the examples use stays
  // available and keeps its place before the new ones.
  std::map<std::string, std::string> ids = example_ids();
  // The ids are hexadecimal here but decimal in compiled scripts: 0x4087 appears below as 16519
  // and 0x4050 as 16464.
  ids["TRIGGER"] +=
      "0x4087 GlobalEqualsGlobal(S:Name1*,S:Area1*,S:Name2*,S:Area2*)\n"
      "0x4050 NumTimesTalkedTo(I:Num*)\n";
  // Two kinds of shared id are added on purpose. Dialogue and Dialog are two names for action 8
  // with the same parameters, while ForceSpellRES has one name for 181 with either two or three
  // parameters.
  ids["ACTION"] +=
      "8 Dialogue(O:Object*)\n"
      "8 Dialog(O:Object*)\n"
      "134 SwapObjects(O:First*,O:Second*)\n"
      "250 CreateItemGlobal(S:Global*,S:Area*,S:ResRef*)\n"
      "251 SetName(I:StrRef*)\n"
      "252 LeaveAreaLUA(S:Area*,S:Parchment*,P:Point*,I:Face*)\n"
      "181 ForceSpellRES(S:RES*,O:Target*,I:CastingLevel*)\n"
      "181 ForceSpellRES(S:RES*,O:Target*)\n";
  ids["OBJECT"] += "55 LastTalkedToBy\n";
  return ids;
}

// An object line of the Baldur's Gate layout: fields, identifiers, name.
const std::string k_nobody = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";

// A single call and the bytes it alone contributes; the test adds the surrounding block, so a case
// shows only the slots its parameters fill.
struct CallCase {
  const char* call;
  std::string compiled;  // the trigger's TR...TR or the action's AC...AC
};

// These strings are built at start-up from k_nobody, which must stay defined above the tables,
// since objects of one file are initialised in order. Nested objects are stored innermost first:
// NearestEnemyOf(LastSeenBy(LastTalkedToBy())) gives 55 18 12. A #6 prefix goes into the number
// where ! puts 1. -0x10 becomes -16, 4294967295 stays unsigned, and "locals" keeps its case in
// "localsx".
const CallCase k_trigger_cases[] = {
    {"See(Player1)", "TR\n16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 21 0 0 0 0 \"\"OB\nTR\n"},
    {"!See(Myself)", "TR\n16412 0 1 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\nTR\n"},
    {"#6 See(Myself)", "TR\n16412 0 6 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\nTR\n"},
    {"See(LastSeenBy(Myself))",
     "TR\n16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 1 18 0 0 0 \"\"OB\nTR\n"},
    {"See(NearestEnemyOf(LastSeenBy(LastTalkedToBy())))",
     "TR\n16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 55 18 12 0 0 \"\"OB\nTR\n"},
    {"See(NearestEnemyOf([ENEMY.0.0.MAGE_ALL]))",
     "TR\n16412 0 0 0 0 \"\" \"\" OB\n255 0 0 202 0 0 0 12 0 0 0 0 \"\"OB\nTR\n"},
    {"See([2.0.0.202])", "TR\n16412 0 0 0 0 \"\" \"\" OB\n2 0 0 202 0 0 0 0 0 0 0 0 \"\"OB\nTR\n"},
    {"See([ANYONE])", "TR\n16412 0 0 0 0 \"\" \"\" " + k_nobody + "TR\n"},
    {"See(~C#Grey~)", "TR\n16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"C#Grey\"OB\nTR\n"},
    {"See(NearestEnemyOf(\"c#grey\"))",
     "TR\n16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 12 0 0 0 0 \"c#grey\"OB\nTR\n"},
    {"See(77(Myself))", "TR\n16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 1 77 0 0 0 \"\"OB\nTR\n"},
    {"OR(3)", "TR\n16521 3 0 0 0 \"\" \"\" " + k_nobody + "TR\n"},
    {"CheckStatGT(Myself, 9, LEVEL)",
     "TR\n16453 9 0 34 0 \"\" \"\" OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\nTR\n"},
    {"Global(\"x\",\"locals\",-0x10)", "TR\n16399 -16 0 0 0 \"localsx\" \"\" " + k_nobody + "TR\n"},
    {"GlobalTimerExpired(\"t\",\"GLOBAL\")",
     "TR\n16448 0 0 0 0 \"t\" \"GLOBAL\" " + k_nobody + "TR\n"},
    {"GlobalEqualsGlobal(\"a\",\"GLOBAL\",\"b\",\"LOCALS\")",
     "TR\n16519 0 0 0 0 \"GLOBALa\" \"LOCALSb\" " + k_nobody + "TR\n"},
    {"NumTimesTalkedTo(4294967295)", "TR\n16464 4294967295 0 0 0 \"\" \"\" " + k_nobody + "TR\n"},
};

// An action has three object slots. The first holds the actor of an ActionOverride, so arguments
// start at the second: SwapObjects(Myself,Player1) leaves the first empty and puts 1 and 21 in the
// others. The numbers run integer, x, y, then two more integers, so
// CreateCreature("imp",[10.-20],4) ends with 4 10 -20 0 0. A strref parameter takes @12 through
// the translations, #5 as 5, and literal text such as ~Haldamir~ as the number found for it.
const CallCase k_action_cases[] = {
    {"SetGlobal(\"x\",\"GLOBAL\",1)",
     "AC\n30" + k_nobody + k_nobody + k_nobody + "1 0 0 0 0\"GLOBALx\" \"\" AC\n"},
    {"Spell(Myself,WIZARD_MAGIC_MISSILE)", "AC\n31" + k_nobody +
                                               "OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\n" + k_nobody +
                                               "2112 0 0 0 0\"\" \"\" AC\n"},
    {"SpellRES(\"sp\",[PC])", "AC\n31" + k_nobody + "OB\n2 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n" +
                                  k_nobody + "0 0 0 0 0\"sp\" \"\" AC\n"},
    {"CreateCreature(\"imp\",[10.-20],4)",
     "AC\n7" + k_nobody + k_nobody + k_nobody + "4 10 -20 0 0\"imp\" \"\" AC\n"},
    {"SwapObjects(Myself,Player1)", "AC\n134" + k_nobody + "OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\n" +
                                        "OB\n0 0 0 0 0 0 0 21 0 0 0 0 \"\"OB\n" +
                                        "0 0 0 0 0\"\" \"\" AC\n"},
    {"ActionOverride(Player1,MoveToPoint([1.2]))", "AC\n23OB\n0 0 0 0 0 0 0 21 0 0 0 0 \"\"OB\n" +
                                                       k_nobody + k_nobody +
                                                       "0 1 2 0 0\"\" \"\" AC\n"},
    {"SaveObjectLocation(\"LOCALS\",\"home\",Myself)",
     "AC\n245" + k_nobody + "OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\n" + k_nobody +
         "0 0 0 0 0\"LOCALShome\" \"\" AC\n"},
    {"CreateItemGlobal(\"Arrows\",\"LOCALS\",\"AROW01\")",
     "AC\n250" + k_nobody + k_nobody + k_nobody + "0 0 0 0 0\"LOCALSArrows\" \"AROW01\" AC\n"},
    {"LeaveAreaLUA(\"AR0510\",\"\",[908.526],0)",
     "AC\n252" + k_nobody + k_nobody + k_nobody + "0 908 526 0 0\"AR0510\" \"\" AC\n"},
    {"SetGlobalTimer(\"t\",\"GLOBAL\",ONE_DAY)",
     "AC\n115" + k_nobody + k_nobody + k_nobody + "7200 0 0 0 0\"GLOBALt\" \"\" AC\n"},
    {"DisplayStringHead(Myself,@12)", "AC\n269" + k_nobody +
                                          "OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\n" + k_nobody +
                                          "74000 0 0 0 0\"\" \"\" AC\n"},
    {"DisplayStringHead(Myself,#5)", "AC\n269" + k_nobody + "OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\n" +
                                         k_nobody + "5 0 0 0 0\"\" \"\" AC\n"},
    {"SetName(~Haldamir~)",
     "AC\n251" + k_nobody + k_nobody + k_nobody + "74100 0 0 0 0\"\" \"\" AC\n"},
    {"ForceSpellRES(\"X\",Myself)", "AC\n181" + k_nobody + "OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\n" +
                                        k_nobody + "0 0 0 0 0\"X\" \"\" AC\n"},
    {"Dialog(LastTalkedToBy)", "AC\n8" + k_nobody + "OB\n0 0 0 0 0 0 0 55 0 0 0 0 \"\"OB\n" +
                                   k_nobody + "0 0 0 0 0\"\" \"\" AC\n"},
};

// Works on the larger signature table, with translation 12 bound for each test; @9 is left unbound
// for the error cases.
class Compiler : public ScriptTest {
 protected:
  void SetUp() override {
    use(table_ids());
    translations[12] = 74000;
  }

  // The compiled block, decompiled and compiled again, must give the same bytes.
  void expect_stable(const std::string& compiled) {
    // Takes a whole script, SC to SC, not the fragment stored in a CallCase.
    ScriptRun text = decompile(compiled);
    EXPECT_EQ("", text.error) << text.printed;
    // Compares bytes and not text, because a call may come back in another spelling, for example
    // @12 as 74000.
    EXPECT_EQ(compiled, compile(text.output).output) << text.output;
  }
};

TEST_F(Compiler, EachParameterKindFillsItsSlot) {
  for (const CallCase& c : k_trigger_cases) {
    SCOPED_TRACE(c.call);
    // The std::string comes first because two character pointers cannot be added. The block has no
    // response, which is valid and leaves an empty RS pair in the expected bytes.
    ScriptRun run = compile(std::string("IF\n  ") + c.call + "\nTHEN\nEND\n");
    EXPECT_EQ("", run.error) << run.printed;
    EXPECT_EQ("SC\nCR\nCO\n" + c.compiled + "CO\nRS\nRS\nCR\nSC\n", run.output);
    expect_stable(run.output);
  }
  for (const CallCase& c : k_action_cases) {
    SCOPED_TRACE(c.call);
    // Written on one line, unlike the trigger wrapper. In the expected bytes the weight runs
    // straight into the action, `100AC`, with no separator.
    ScriptRun run = compile(std::string("IF THEN RESPONSE #100 ") + c.call + " END");
    EXPECT_EQ("", run.error) << run.printed;
    EXPECT_EQ("SC\nCR\nCO\nCO\nRS\nRE\n100" + c.compiled + "RE\nRS\nCR\nSC\n", run.output);
    expect_stable(run.output);
  }
}

TEST_F(Compiler, SynonymsSpacingCommentsAndCaseGiveTheSameBytes) {
  const std::string canonical =
      compile("IF\n  See([ENEMY])\nTHEN\n  RESPONSE #100\n    Dialogue(Myself)\nEND\n").output;
  // A failed compile returns empty output. Without this check, a broken canonical script would
  // equal any variant that also failed, and the test would pass.
  ASSERT_NE("", canonical);
  for (const char* variant : {
           "if see([enemy.0.0.0]) then response #100 dialog(myself) end",
           "IF\r\n  /* a /* nested */ comment */ See( [ ENEMY ] )\r\nTHEN // the end\r\n"
           "RESPONSE #100 Dialogue( Myself )\r\nEND",
           "///* Title */\nIF See([ENEMY]) THEN RESPONSE #100 Dialogue(Myself) END\n",
       }) {
    SCOPED_TRACE(variant);
    EXPECT_EQ(canonical, compile(variant).output);
  }
}

// An empty part still writes its markers: no triggers gives CO CO, no responses gives RS RS, and a
// response without actions gives `100RE`. Only a script with no blocks shrinks to SC SC.
TEST_F(Compiler, EmptyScriptsBlocksAndResponses) {
  EXPECT_EQ("SC\nSC\n", compile("").output);
  EXPECT_EQ("SC\nCR\nCO\nCO\nRS\nRE\n100RE\nRS\nCR\nSC\n",
            compile("IF THEN RESPONSE #100 END").output);
  EXPECT_EQ("SC\nCR\nCO\nTR\n16419 0 0 0 0 \"\" \"\" " + k_nobody + "TR\nCO\nRS\nRS\nCR\nSC\n",
            compile("IF True() THEN END").output);
}

// A source that must fail, with everything it prints and the final error, both compared in full.
struct BadCase {
  const char* name;
  std::string source;
  std::string printed;
  // The failure as text: the message wrapped in Failure("..."), with quotes inside it left
  // unescaped, or the bare name Not_found.
  std::string error;
};

TEST_F(Compiler, ResolutionErrorsNameTheWordWhereItStandsAndTheFileSearched) {
  // Columns count from 1 and include both ends: in `  Sea(Myself)` the word stands at 3-5. For a
  // delimited string the range takes in the delimiters, 11-20 for ~say "hi"~, though the quoted
  // word leaves them out. The "searched" part appears only when an IDS file was consulted. Five
  // LastSeenBy around Myself make six identifiers, one over the limit of 5. The unbound @9 is the
  // one case that prints nothing.
  const BadCase cases[] = {
      {"unknown trigger", "IF\n  Sea(Myself)\nTHEN END",
       "ERROR: [x.baf] line 2: unknown trigger [Sea]\n"
       "\tat column 3-5, near [Sea], searched TRIGGER.IDS\n",
       "Failure(\"unknown trigger [Sea]\")"},
      {"unknown action", "IF THEN RESPONSE #100\n  Jump()\nEND",
       "ERROR: [x.baf] line 2: unknown action [Jump]\n"
       "\tat column 3-6, near [Jump], searched ACTION.IDS\n",
       "Failure(\"unknown action [Jump]\")"},
      {"symbol not in its file", "IF CheckStatGT(Myself,9,LEVELS) THEN END",
       "ERROR: [x.baf] line 1: [LEVELS] is not in STATS.IDS (parameter StatNum of "
       "CheckStatGT(O:Object*,I:Value*,I:StatNum*Stats))\n"
       "\tat column 25-30, near [LEVELS], searched STATS.IDS\n",
       "Failure(\"[LEVELS] is not in STATS.IDS (parameter StatNum of "
       "CheckStatGT(O:Object*,I:Value*,I:StatNum*Stats))\")"},
      {"unknown object", "IF See(Nobody) THEN END",
       "ERROR: [x.baf] line 1: [Nobody] is not in OBJECT.IDS (parameter Object of "
       "See(O:Object*))\n"
       "\tat column 8-13, near [Nobody], searched OBJECT.IDS\n",
       "Failure(\"[Nobody] is not in OBJECT.IDS (parameter Object of See(O:Object*))\")"},
      {"unknown field symbol", "IF See([FRIEND]) THEN END",
       "ERROR: [x.baf] line 1: [FRIEND] is not in EA.IDS (parameter Object of See(O:Object*))\n"
       "\tat column 9-14, near [FRIEND], searched EA.IDS\n",
       "Failure(\"[FRIEND] is not in EA.IDS (parameter Object of See(O:Object*))\")"},
      {"missing IDS file", "IF See([0.0.0.0.0.0.LAWFUL_GOOD]) THEN END",
       "ERROR: [x.baf] line 1: ALIGNMEN.IDS not found for [LAWFUL_GOOD]\n"
       "\tat column 21-31, near [LAWFUL_GOOD], searched ALIGNMEN.IDS\n",
       "Failure(\"ALIGNMEN.IDS not found for [LAWFUL_GOOD]\")"},
      {"symbol with no file", "IF Global(\"x\",\"GLOBAL\",ONE) THEN END",
       "ERROR: [x.baf] line 1: symbol [ONE] given for parameter Value, which has no IDS file\n"
       "\tat column 24-26, near [ONE]\n",
       "Failure(\"symbol [ONE] given for parameter Value, which has no IDS file\")"},
      {"too many arguments", "IF See(Myself,Player1) THEN END",
       "ERROR: [x.baf] line 1: too many arguments for See\n\tat column 4-6, near [See]\n",
       "Failure(\"too many arguments for See\")"},
      {"six functions",
       "IF See(LastSeenBy(LastSeenBy(LastSeenBy(LastSeenBy(LastSeenBy(Myself)))))) THEN END",
       "ERROR: [x.baf] line 1: objects nest deeper than 5\n\tat column 8-17, near [LastSeenBy]\n",
       "Failure(\"objects nest deeper than 5\")"},
      {"a quote in a string", "IF Global(~say \"hi\"~,\"GLOBAL\",1) THEN END",
       "ERROR: [x.baf] line 1: string [say \"hi\"] cannot be stored: it holds a double quote or a "
       "line break\n\tat column 11-20, near [say \"hi\"]\n",
       "Failure(\"string [say \"hi\"] cannot be stored: it holds a double quote or a line "
       "break\")"},
      {"a point in an object position", "IF See([1.2.3.4.5.6.7.8]) THEN END",
       "ERROR: [x.baf] line 1: [...] holds 8 fields; this game's objects have 7\n"
       "\tat column 8-24, near [[]\n",
       "Failure(\"[...] holds 8 fields; this game's objects have 7\")"},
      {"a word for a point", "IF THEN RESPONSE #1 MoveToPoint(Myself) END",
       "ERROR: [x.baf] line 1: parameter Point of MoveToPoint(P:Point*) takes a point [x.y]\n"
       "\tat column 33-38, near [Myself]\n",
       "Failure(\"parameter Point of MoveToPoint(P:Point*) takes a point [x.y]\")"},
      {"an unbound translation", "IF THEN RESPONSE #1 DisplayStringHead(Myself,@9) END", "",
       "Not_found"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run = compile(c.source);
    EXPECT_EQ(c.printed, run.printed);
    EXPECT_EQ(c.error, run.error);
    // compile_baf may hand over blocks before it fails, so a failed run must not show such a
    // partial script.
    EXPECT_EQ("", run.output);
  }
}

// Spreads four errors over triggers and actions of two blocks, to show that neither a bad word nor
// the end of a block stops the reporting.
TEST_F(Compiler, EveryErrorOfAFileIsReportedAndTheFirstFails) {
  ScriptRun run = compile(
      "IF Sea(Myself) See(Nobody) THEN RESPONSE #100 Jump() END\n"
      "IF True() THEN RESPONSE #100 Fly() END\n");
  // The error is the first in source order, while the printed text must name all four words.
  EXPECT_EQ("Failure(\"unknown trigger [Sea]\")", run.error);
  for (const char* word : {"[Sea]", "[Nobody]", "[Jump]", "[Fly]"})
    EXPECT_NE(std::string::npos, run.printed.find(word)) << word;
  EXPECT_EQ("", run.output);
}

TEST_F(Compiler, WarningsLeaveTheScriptCompiled) {
  // The parenthesis after Myself closes Dialog and leaves ActionOverride open, so the next line's
  // Dialog(Player1) must still be read as a separate action.
  ScriptRun run = compile(
      "IF OR(3) See(Myself) True() THEN\n"
      "  RESPONSE #300 SetGlobal(\"x\",\"GLOBAL\") SetGlobal(\"y\",\"AREA\",1)\n"
      "  RESPONSE #1 ActionOverride(\"C#Grey\",Dialog(Myself)\n"
      "    Dialog(Player1)\n"
      "END\n");
  EXPECT_EQ("", run.error);
  EXPECT_EQ(
      "WARNING: [x.baf] line 3: ActionOverride has no closing parenthesis; read as if it had one\n"
      "WARNING: [x.baf] line 1: OR(3) is followed by 2 triggers\n"
      "WARNING: [x.baf] line 2: response weight 300 is above 255\n"
      "WARNING: [x.baf] line 2: SetGlobal has 2 arguments, SetGlobal(S:Name*,S:Area*,I:Value*) "
      "takes 3: the others are defaults\n"
      "WARNING: [x.baf] line 2: scope [AREA] of SetGlobal is not 6 characters long; joined as "
      "written\n",
      run.printed);
  // A weight above 255 is written as given, neither cut down nor wrapped.
  EXPECT_NE(std::string::npos, run.output.find("RE\n300AC\n30")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("1 0 0 0 0\"AREAy\" \"\" AC")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("\"C#Grey\"OB\n")) << run.output;
}

// Two compiles share one set of IDS files: the second needs TRIGGER and OBJECT again but must not
// raise their counts. The map is compared whole, so reading a file that no word required, such as
// STATS, would fail the test as well.
TEST_F(Compiler, IdsFilesAreReadOncePerLibrary) {
  compile("IF See([ENEMY]) See([PC]) THEN RESPONSE #100 Spell(Myself,WIZARD_MAGIC_MISSILE) END");
  compile("IF See(Player1) THEN END");
  EXPECT_EQ((std::map<std::string, int>{
                {"ACTION", 1}, {"EA", 1}, {"OBJECT", 1}, {"SPELL", 1}, {"TRIGGER", 1}}),
            reads);
}

class RoundTrips : public ScriptTest {
 protected:
  void SetUp() override {
    // The begin and end iterators come from two separate calls, which is valid only while
    // sample_ids_files() returns a reference to one and the same container.
    use(std::map<std::string, std::string>(testing::sample_ids_files().begin(),
                                           testing::sample_ids_files().end()));
  }
};

TEST_F(RoundTrips, TheSampleGamesScriptsCompileFromTheirSourcesAndBack) {
  const auto& sources = testing::sample_script_sources();
  const auto& scripts = testing::sample_scripts();
  // Sources and scripts are matched by position alone, so both lists must keep the same order and
  // there must be a source for each script.
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    SCOPED_TRACE(scripts[i].first);
    EXPECT_EQ(scripts[i].second, compile(sources[i].second).output);
    ScriptRun text = decompile(scripts[i].second);
    EXPECT_EQ("", text.printed);
    // This holds only for sources already in canonical layout; a sample with other spacing would
    // compile correctly and still fail here.
    EXPECT_EQ(sources[i].second + "\n", text.output);
  }
}

// S compiles to B; B decompiles to the canonical T, which compiles to B again and decompiles
// to T again: in every format, on scripts in every style of the generator.
TEST_F(RoundTrips, GeneratedScriptsReachTheirCanonicalTextAtOnce) {
  // Four formats with three seeds make twelve scripts; the trace names both values, so a failing
  // one can be generated again.
  for (ScriptFormat format : {ScriptFormat::Baldur, ScriptFormat::IcewindDale,
                              ScriptFormat::IcewindDale2, ScriptFormat::Torment}) {
    for (std::uint64_t seed : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message()
                   << "format " << static_cast<int>(format) << " seed " << seed);
      // The loop variable hides the fixture's member of the same name. Without `this->` the line
      // would assign the variable to itself, and the format would not change between passes.
      this->format = format;
      const std::string source = bench::generated_baf(40000, seed, format);
      ScriptRun compiled = compile(source);
      // ASSERT and not EXPECT, because each later step feeds on the output of the one before.
      ASSERT_EQ("", compiled.error) << compiled.printed;
      ScriptRun text = decompile(compiled.output);
      ASSERT_EQ("", text.error) << text.printed;
      ScriptRun again = compile(text.output);
      ASSERT_EQ(compiled.output, again.output);
      EXPECT_EQ(text.output, decompile(again.output).output);
    }
  }
}

// Sources and compiled scripts with random bytes changed: each either works or fails with
// its message, never crashes (the sanitizer build runs this too).
TEST_F(RoundTrips, DamagedInputFailsWithAMessage) {
  const std::string source = bench::generated_baf(3000, 9);
  const std::string compiled = compile(source).output;
  // A fixed seed, so that a failing input comes up again on the next run.
  testing::Random random(5);
  // Mostly characters with a meaning in the syntax, such as brackets, quotes, comment marks, and
  // the # and @ prefixes, which upset the parser more often than random letters would.
  const std::string bytes = "()[].,!\"~/*#@-0x9 \n\rAZaz%";
  // Takes its text by value, so each round damages a fresh copy and changes do not pile up over
  // the 300 rounds.
  auto damaged = [&](std::string text) {
    for (std::uint32_t n = 1 + random.below(4); n > 0; --n) {
      // The position is drawn anew for each edit because the length changes. Up to three earlier
      // edits can remove 20 characters each, so an input longer than 60 cannot run empty before
      // the last draw.
      const std::size_t at = random.below(static_cast<std::uint32_t>(text.size()));
      const char c = bytes[random.below(static_cast<std::uint32_t>(bytes.size()))];
      switch (random.below(3)) {
        case 0:
          // A count that reaches past the end is fine: erase stops at the end of the string.
          text.erase(at, 1 + random.below(20));
          break;
        case 1:
          text.insert(at, 1, c);
          break;
        default:
          text[at] = c;
      }
    }
    return text;
  };
  for (int i = 0; i < 300; ++i) {
    ScriptRun baf = compile(damaged(source));
    // Exactly one of error and output must be filled. Printed text is not required, because an
    // unbound translation fails with Not_found and prints nothing.
    EXPECT_TRUE(baf.error.empty() == !baf.output.empty()) << baf.printed;
    ScriptRun bcs = decompile(damaged(compiled));
    EXPECT_TRUE(bcs.error.empty() || !bcs.printed.empty()) << bcs.error;
  }
}

}  // namespace
}  // namespace tazel
