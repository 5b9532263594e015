#include "script/decompiler.h"

#include <gtest/gtest.h>

#include "script/script_test_fixtures.h"
#include "support/random.h"
#include "support/script_files.h"

namespace tazel {
namespace {

using namespace fixtures;

// Builds the smallest scripts that hold one record, so that a case spells out only the part it is
// about.
class Decompiler : public ScriptTest {
 protected:
  // A script of one block whose one trigger line (id to strings) and object are given.
  static std::string one_trigger(const std::string& line, const std::string& object) {
    // The line holds the id, the first integer, the flags, the second and third integers, and then
    // the strings. In "16549 16 3 1 0" the flags are 3 and the integers 16, 1 and 0.
    return "SC\nCR\nCO\nTR\n" + line + " OB\n" + object + "OB\nTR\nCO\nRS\nRS\nCR\nSC\n";
  }
  static std::string one_action(const std::string& id, const std::string& objects,
                                const std::string& line) {
    // The objects are three in a row: the override first, then the two that the signature's
    // parameters read. The response weight is fixed at 100.
    return "SC\nCR\nCO\nCO\nRS\nRE\n100AC\n" + id + objects + line + " AC\nRE\nRS\nCR\nSC\n";
  }
  // Decompiling must give `text`, and compiling that the bytes again.
  void expect_round_trip(const std::string& bytes, const std::string& text,
                         const std::string& printed = "") {
    ScriptRun run = decompile(bytes);
    EXPECT_EQ("", run.error);
    // The default is an empty string, so a case that names no message also checks that no warning
    // was printed.
    EXPECT_EQ(printed, run.printed);
    EXPECT_EQ(text, run.output);
    // Compiles what was really printed, not the expected text, so the two checks are independent
    // of each other.
    ScriptRun again = compile(run.output);
    EXPECT_EQ("", again.error) << again.printed;
    EXPECT_EQ(bytes, again.output);
  }
};

// An object with no field, identifier or name, in the layout without a rectangle. It carries its
// own opening and closing OB, so copies can be joined directly.
const std::string k_nobody = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";

TEST_F(Decompiler, ValuesWithoutANameThatReadsBackPrintAsNumbers) {
  std::map<std::string, std::string> ids = example_ids();
  // A name listed twice leads back to its first value; a name that is no word cannot be read.
  ids["EA"] = "2 PC\n3 PC\n4 TWO WORDS\n5 10\n6 END\n";
  // As an unsigned number this is 2148540399; scripts store it as the signed 32-bit value
  // -2146426897, and the name must be found from that.
  ids["STATE"] = "0x80101FEF CD_STATE_NOTVALID\n";
  ids["TRIGGER"] += "0x4034 StateCheck(O:Object*,I:State*State)\n";
  use(ids);
  expect_round_trip(one_trigger("16412 0 0 0 0 \"\" \"\"", "2 0 0 202 0 0 0 0 0 0 0 0 \"\""),
                    "IF\n  See([PC.0.0.MAGE_ALL])\nTHEN\nEND\n\n");
  // 3 shares its name with 2, 4 has a name of two words, 5 a name made of digits, 6 a name that is
  // a keyword of the language, and 7 has no line at all.
  for (int ea : {3, 4, 5, 6, 7}) {
    SCOPED_TRACE(ea);
    expect_round_trip(
        one_trigger("16412 0 0 0 0 \"\" \"\"", std::to_string(ea) + " 0 0 0 0 0 0 0 0 0 0 0 \"\""),
        "IF\n  See([" + std::to_string(ea) + "])\nTHEN\nEND\n\n");
  }
  // Object functions and values outside 32 bits too.
  expect_round_trip(one_trigger("16412 0 0 0 0 \"\" \"\"", "0 0 0 0 0 0 0 1 99 0 0 0 \"\""),
                    "IF\n  See(99(Myself))\nTHEN\nEND\n\n");
  // The negative stored value must lead to the name and the name back to the same negative value.
  expect_round_trip(
      one_trigger("16436 -2146426897 0 0 0 \"\" \"\"", "0 0 0 0 0 0 0 1 0 0 0 0 \"\""),
      "IF\n  StateCheck(Myself,CD_STATE_NOTVALID)\nTHEN\nEND\n\n");
  // The plain hexadecimal literal has to wrap to the same stored number as the name does.
  EXPECT_EQ(one_trigger("16436 -2146426897 0 0 0 \"\" \"\"", "0 0 0 0 0 0 0 1 0 0 0 0 \"\""),
            compile("IF StateCheck(Myself,0x80101FEF) THEN END").output);
}

TEST_F(Decompiler, SharedIdsAreChosenBySlotsAndTheTriggerBit) {
  std::map<std::string, std::string> ids = example_ids();
  // The script below holds id 80, which is 0x50, and only 0x4050 is listed. Just its text is
  // compared, because the name leads back to 16464 and not to 80.
  ids["TRIGGER"] += "0x4050 NumTimesTalkedTo(I:Num*)\n";
  use(ids);
  // SpellRES for a resource name, Spell for a number.
  expect_round_trip(one_action("31", k_nobody + k_nobody + k_nobody, "2112 0 0 0 0\"\" \"\""),
                    "IF\nTHEN\n  RESPONSE #100\n    Spell([ANYONE],WIZARD_MAGIC_MISSILE)\nEND\n\n");
  // Spell comes first among the signatures of id 31 but takes no string, so the filled string slot
  // moves the choice on to SpellRES.
  expect_round_trip(one_action("31", k_nobody + k_nobody + k_nobody, "0 0 0 0 0\"SPWI112\" \"\""),
                    "IF\nTHEN\n  RESPONSE #100\n    SpellRES(\"SPWI112\",[ANYONE])\nEND\n\n");
  // Neither holds both: the first is printed, with a warning.
  ScriptRun lost =
      decompile(one_action("31", k_nobody + k_nobody + k_nobody, "2112 0 0 0 0\"SPWI112\" \"\""));
  // The number alone would fit Spell and the string alone SpellRES; with both filled the choice
  // falls back to the first.
  EXPECT_EQ("WARNING: parameters lost in Spell(O:Target*,I:Spell*Spell)\n", lost.printed);
  // A trigger id listed only with the 0x4000 bit prints with that trigger's name.
  EXPECT_EQ("IF\n  NumTimesTalkedTo(2)\nTHEN\nEND\n\n",
            decompile(one_trigger("80 2 0 0 0 \"\" \"\"", "0 0 0 0 0 0 0 0 0 0 0 0 \"\"")).output);
}

TEST_F(Decompiler, FlagsAndColonsOfIcewindDaleIIScriptsSurvive) {
  std::map<std::string, std::string> ids = example_ids();
  ids["TRIGGER"] += "0x40A5 BitGlobal(S:Name*,S:Area*,I:Value*,I:Mode*BitMode)\n";
  use(ids, ScriptFormat::IcewindDale2);
  // This format stores a rectangle before the name and two more fields after it.
  const std::string object = "0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 ";
  // Flags of 3 are not the plain negation of 1, so they are written as #3. The packed string is
  // cut after six characters and the colon stays with the name, which lets the compiler join the
  // two again unchanged.
  expect_round_trip(
      one_trigger("16549 16 3 1 0 \"MYAREA:BattleSquareArenaScore\" \"\"", object),
      "IF\n  #3 BitGlobal(\":BattleSquareArenaScore\",\"MYAREA\",16,1)\nTHEN\nEND\n\n");
  // A packed name shorter than a scope is all scope.
  expect_round_trip(one_trigger("16399 0 1 0 0 \"ab\" \"\"", object),
                    "IF\n  !Global(\"\",\"ab\",0)\nTHEN\nEND\n\n");
}

TEST_F(Decompiler, RectanglesAndTheFieldsOfEachFormat) {
  std::map<std::string, std::string> ids = example_ids();
  ids["SUBRACE"] = "1 DROW\n";
  use(ids, ScriptFormat::IcewindDale2);
  // Subrace after the race in text; AVCLASS and CLASSMSK last, stored after the name.
  expect_round_trip(
      one_trigger("16412 0 0 0 0 \"\" \"\"",
                  "255 0 0 202 0 0 0 1 0 0 0 0 0 [0.0.10000.10000] \"\" 4 5 "),
      "IF\n  See([ENEMY.0.0.DROW.MAGE_ALL.0.0.0.4.5][0.0.10000.10000])\nTHEN\nEND\n\n");
  use(ids, ScriptFormat::IcewindDale);
  // Classic Icewind Dale objects are written with a rectangle and read with or without one.
  const std::string without =
      one_trigger("16412 0 0 0 0 \"\" \"\"", "0 0 0 0 0 0 0 1 0 0 0 0 \"\"");
  // No round trip is possible here: the input has no rectangle, but compiling the text writes one,
  // as the next check shows.
  EXPECT_EQ("IF\n  See(Myself)\nTHEN\nEND\n\n", decompile(without).output);
  EXPECT_EQ(one_trigger("16412 0 0 0 0 \"\" \"\"", "0 0 0 0 0 0 0 1 0 0 0 0 [-1.-1.-1.-1] \"\""),
            compile("IF See(Myself) THEN END").output);
  use(ids, ScriptFormat::Baldur);
  // The syntax is known to the compiler, but this format has nowhere to store the four numbers, so
  // it must fail rather than drop them.
  ScriptRun none = compile("IF See(Myself[0.0.1.1]) THEN END");
  EXPECT_EQ("Failure(\"this game's objects have no rectangle\")", none.error);
}

TEST_F(Decompiler, NamesWithFunctionsAndWithFields) {
  use(example_ids());
  // The name is the core, so ID1, here 12, is already a function around it. Without a name the
  // same identifier would be the core.
  expect_round_trip(one_trigger("16412 0 0 0 0 \"\" \"\"", "0 0 0 0 0 0 0 12 0 0 0 0 \"c#grey\""),
                    "IF\n  See(NearestEnemyOf(\"c#grey\"))\nTHEN\nEND\n\n");
  ScriptRun both =
      decompile(one_trigger("16412 0 0 0 0 \"\" \"\"", "2 0 0 0 0 0 0 0 0 0 0 0 \"x\""));
  // The name wins over the field value 2, which is lost from the text, so this case checks the
  // warning and does not compile back.
  EXPECT_EQ("IF\n  See(\"x\")\nTHEN\nEND\n\n", both.output);
  EXPECT_EQ("WARNING: object [x] also has IDS fields, which its text does not show\n",
            both.printed);
}

TEST_F(Decompiler, TriggerOverrideIsTheObjectOfTheNextTrigger) {
  std::map<std::string, std::string> ids = example_ids();
  ids["TRIGGER"] += "0x40E0 NextTriggerObject(O:Object*)\n";
  use(ids);
  // Two trigger records: the first only carries the object, the second is the real trigger with
  // its flags set to 1.
  const std::string bytes =
      "SC\nCR\nCO\nTR\n16608 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"C#Grey\"OB\nTR\n"
      "TR\n16412 0 1 0 0 \"\" \"\" OB\n255 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\nCO\nRS\nRS\nCR\nSC\n";
  // The negation written before TriggerOverride ends up on the See record, not on the one that
  // names the object.
  EXPECT_EQ(bytes, compile("IF !TriggerOverride(\"C#Grey\",See([ENEMY])) THEN END").output);
  expect_round_trip(bytes, "IF\n  NextTriggerObject(\"C#Grey\")\n  !See([ENEMY])\nTHEN\nEND\n\n");
}

TEST_F(Decompiler, UnknownIdsAndMissingSignaturesFail) {
  use(example_ids());
  ScriptRun trigger =
      decompile(one_trigger("9999 0 0 0 0 \"\" \"\"", "0 0 0 0 0 0 0 0 0 0 0 0 \"\""));
  // The printed message carries no file name, since only failures of the reader get that prefix.
  EXPECT_EQ("ERROR: unknown trigger id 9999\n", trigger.printed);
  EXPECT_EQ("Failure(\"unknown trigger id 9999\")", trigger.error);
  ScriptRun action =
      decompile(one_action("1", k_nobody + k_nobody + k_nobody, "0 0 0 0 0\"\" \"\""));
  EXPECT_EQ("Failure(\"unknown action id 1\")", action.error);
  // With no IDS files at all there is no signature table, which is reported differently from an id
  // missing in a table.
  use({});
  ScriptRun no_ids =
      decompile(one_trigger("16412 0 0 0 0 \"\" \"\"", "0 0 0 0 0 0 0 0 0 0 0 0 \"\""));
  EXPECT_EQ("ERROR: TRIGGER.IDS not found for [trigger 16412]\n", no_ids.printed);
  // An empty script has no record that needs a signature, so both directions work even without IDS
  // files.
  EXPECT_EQ("SC\nSC\n", compile("").output);
  EXPECT_EQ("", decompile("SC\nSC\n").output);
}

// Random records of the sample game's signatures, every slot a signature holds given a
// random value (flags and weights beyond what the compiler writes, values without names,
// objects of every shape the text can show, rectangles): compiled scripts that tools other
// than this compiler may have written.
class RandomScript {
 public:
  RandomScript(IdsLibrary& ids, ScriptFormat format, std::uint64_t seed)
      : ids_(ids), format_(format), layout_(object_layout(format)), random_(seed) {}

  std::vector<BlockRecord> blocks(int count) {
    std::vector<BlockRecord> result(count);
    for (BlockRecord& block : result) {
      // Each count is drawn once, when its loop starts: up to three triggers, two responses and
      // three actions a response. None at all is possible too, so empty blocks are covered.
      for (std::uint32_t i = random_.below(4); i > 0; --i) block.triggers.push_back(trigger());
      for (std::uint32_t r = random_.below(3); r > 0; --r) {
        ResponseRecord& response = block.responses.emplace_back();
        response.weight = random_.below(300);
        for (std::uint32_t a = random_.below(4); a > 0; --a) response.actions.push_back(action());
      }
    }
    return result;
  }

 private:
  // Draws lines of the signature file until one has a signature that can be printed, and returns
  // the first such one. The file must exist and hold at least one, or the loop does not end.
  const Signature& signature(ScriptRecordKind kind) {
    const IdsFile& file = *ids_.file(IdsLibrary::signature_file(kind));
    for (;;) {
      const IdsLine& line =
          file.lines()[random_.below(static_cast<std::uint32_t>(file.lines().size()))];
      for (const Signature* s : ids_.signatures(kind)->candidates(line.value)) {
        bool printable = true;
        for (const Parameter& p : s->parameters)
          printable = printable && p.type != ParameterType::Action;
        // In a format whose triggers have no point, a point value could not be stored in the
        // bytes.
        if (kind == ScriptRecordKind::Trigger && s->point && !layout_.trigger_point)
          printable = false;
        if (printable) return *s;
      }
    }
  }

  // Either a number from -1000 to 1999 or one from 0 to 39. The cast comes before the subtraction
  // because unsigned arithmetic would wrap below zero.
  ScriptNumber value() {
    return random_.chance(30) ? static_cast<ScriptNumber>(random_.below(3000)) - 1000
                              : random_.below(40);
  }

  std::string text() {
    // Chosen around the six-character scope: shorter than it, exactly as long, and longer with and
    // without a colon.
    static const std::vector<std::string> texts = {
        "", "ab", "GLOBALxy_met", "LOCALSCounter", "MYAREA:Score", "C#Grey", "AR0100"};
    return random_.pick(texts);
  }

  // Shape 0 is empty, 1 has fields, 2 identifiers, 3 both, and 4 identifiers around a name; shape
  // 1 sometimes turns into a bare name.
  ScriptObject object() {
    ScriptObject o = empty_object(format_);
    const std::uint32_t shape = random_.below(5);
    if (shape == 0) return o;
    if (shape == 1 || shape == 3) {
      for (std::size_t i = 0; i < layout_.field_files.size(); ++i)
        if (random_.chance(30)) o.fields[i] = value();
    }
    if (shape == 2 || shape == 3 || shape == 4) {
      const std::uint32_t depth = 1 + random_.below(5);
      // Zeros may be drawn, also in the middle or at the end, which tests both inner zeros and the
      // dropping of trailing ones.
      for (std::uint32_t i = 0; i < depth; ++i) o.identifiers[i] = random_.below(28);
    }
    if (shape == 4 || (shape == 1 && random_.chance(20))) {
      o.name = "c#grey";
      // A name hides the fields in the text, so leftover fields would be lost and the bytes would
      // differ.
      o.fields = {};
    }
    if (layout_.rectangle && random_.chance(20)) o.rectangle = {0, 0, 10000, 10000};
    return o;
  }

  TriggerRecord trigger() {
    const Signature& s = signature(ScriptRecordKind::Trigger);
    TriggerRecord t;
    t.id = s.value;
    t.flags = random_.below(4);
    // The array of pointers lets the signature's count decide how many of the separate members are
    // filled; the others keep their defaults.
    ScriptNumber* integers[] = {&t.i0, &t.i1, &t.i2};
    for (int i = 0; i < s.integers; ++i) *integers[i] = value();
    std::string* strings[] = {&t.s0, &t.s1};
    for (int i = 0; i < s.strings; ++i) *strings[i] = text();
    // A filled object that the signature has no parameter for would be lost in the text.
    t.object = s.objects > 0 ? object() : empty_object(format_);
    if (s.point) t.point = {value(), value()};
    return t;
  }

  ActionRecord action() {
    const Signature& s = signature(ScriptRecordKind::Action);
    ActionRecord a;
    a.id = s.value;
    // The first object is the override and may be filled whatever the signature is; the other two
    // stay empty unless the signature takes them.
    a.objects = {random_.chance(20) ? object() : empty_object(format_), empty_object(format_),
                 empty_object(format_)};
    for (int i = 0; i < s.objects; ++i) a.objects[1 + i] = object();
    ScriptNumber* integers[] = {&a.i0, &a.i1, &a.i2};
    for (int i = 0; i < s.integers; ++i) *integers[i] = value();
    std::string* strings[] = {&a.s0, &a.s1};
    for (int i = 0; i < s.strings; ++i) *strings[i] = text();
    if (s.point) a.point = {value(), value()};
    return a;
  }

  IdsLibrary& ids_;
  ScriptFormat format_;
  const ObjectLayout& layout_;
  testing::Random random_;
};

TEST_F(Decompiler, GeneratedCompiledScriptsDecompileAndCompileToTheSameBytes) {
  for (ScriptFormat format : {ScriptFormat::Baldur, ScriptFormat::IcewindDale,
                              ScriptFormat::IcewindDale2, ScriptFormat::Torment}) {
    use(std::map<std::string, std::string>(testing::sample_ids_files().begin(),
                                           testing::sample_ids_files().end()),
        format);
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(::testing::Message()
                   << "format " << static_cast<int>(format) << " seed " << seed);
      const std::string bytes = write_script(RandomScript(*ids, format, seed).blocks(60), format);
      ScriptRun text = decompile(bytes);
      // Stops here on an error, since compiling text that was cut short would only add misleading
      // failures.
      ASSERT_EQ("", text.error) << text.printed;
      ScriptRun again = compile(text.output);
      ASSERT_EQ("", again.error) << again.printed;
      EXPECT_EQ(bytes, again.output) << text.output;
    }
  }
}

}  // namespace
}  // namespace tazel
