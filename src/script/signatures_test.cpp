/*
 * Checks how one signature line is parsed, which line of a table a call gets, and which functions
 * pack a scope and a name into one string. The parsing cases hand text straight to parse_signature
 * and look at the slots each parameter received. The choice cases first build an IdsFile and then
 * a SignatureTable over it. The table keeps a reference to that file, so the file must outlive it.
 */
#include "script/signatures.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

TEST(Signatures, ParametersTheirFilesAndSlots) {
  std::optional<Signature> s =
      parse_signature(ScriptRecordKind::Action, 250,
                      "CreateItemGlobal(S:Global*,s:Area*,S:ResRef*,i:Count*gtimes)");
  ASSERT_TRUE(s);
  EXPECT_EQ("CreateItemGlobal", s->name);
  EXPECT_TRUE(s->packed);
  ASSERT_EQ(4u, s->parameters.size());
  // The first pair shares slot 0, its scope named by its label; the third string is alone.
  EXPECT_EQ(0, s->parameters[0].string_slot);
  EXPECT_FALSE(s->parameters[0].scope);
  EXPECT_TRUE(s->parameters[1].scope);
  EXPECT_TRUE(s->parameters[1].paired);
  EXPECT_EQ(1, s->parameters[2].string_slot);
  EXPECT_FALSE(s->parameters[2].paired);
  EXPECT_EQ("GTIMES", s->parameters[3].ids_file);
  // Three string parameters fill two slots, because the packed pair counts as one.
  EXPECT_EQ(2, s->strings);
  EXPECT_EQ(1, s->integers);
  // Unlabelled pairs take the second string as the scope.
  std::optional<Signature> t =
      parse_signature(ScriptRecordKind::Trigger, 1, "GlobalEqualsGlobal(S:String1*,S:String2*)");
  EXPECT_TRUE(t->parameters[1].scope);
  EXPECT_FALSE(parse_signature(ScriptRecordKind::Trigger, 1, "Broken(X:What*)"));
  EXPECT_FALSE(parse_signature(ScriptRecordKind::Trigger, 1, "NoList"));
  // Too many strings does not make parsing fail: the signature comes back with the reason in
  // `unusable`.
  EXPECT_EQ("more than 2 strings", parse_signature(ScriptRecordKind::Action, 1,
                                                   "SpellCastEffect(S:Voice*,S:Sound1*,S:Sound2*)")
                                       ->unusable);
}

TEST(Signatures, TheLastLineOfANameWithTheArgumentCountIsChosen) {
  IdsFile ids("ACTION",
              "31 Spell(O:Target*,I:Spell*Spell)\n"
              "31 SpellRES(S:RES*,O:Target*)\n"
              "113 ForceSpellRES(S:RES*,O:Target*,I:CastingLevel*)\n"
              "113 ForceSpellRES(S:RES*,O:Target*)\n"
              "114 forcespellres(S:RES*,O:Target*)\n");
  SignatureTable table(ScriptRecordKind::Action, ids);
  // Case is ignored, so the later `forcespellres` line (114) beats the two-parameter line of 113.
  EXPECT_EQ(114, table.choose("ForceSpellRES", 2)->value);
  EXPECT_EQ(113, table.choose("ForceSpellRES", 3)->value);
  // No line takes one argument, so the last line with more parameters wins.
  EXPECT_EQ(114, table.choose("ForceSpellRES", 1)->value);
  EXPECT_EQ(nullptr, table.choose("ForceSpellRES", 4));
  EXPECT_EQ(nullptr, table.choose("Nothing", 0));
  // The lines of id 113 whose names lead back to it: only the three-parameter one.
  const std::vector<const Signature*> found = table.candidates(113);
  // The two-parameter line of 113 drops out because choosing with two arguments gives 114.
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(3u, found[0]->parameters.size());
  EXPECT_EQ(2u, table.candidates(31).size());
}

TEST(Signatures, PackedFunctionsAreOneTableWithoutCase) {
  EXPECT_TRUE(packs_variables(ScriptRecordKind::Trigger, "GLOBAL"));
  EXPECT_FALSE(packs_variables(ScriptRecordKind::Trigger, "GlobalTimerExpired"));
  EXPECT_TRUE(packs_variables(ScriptRecordKind::Action, "setglobaltimer"));
  EXPECT_FALSE(packs_variables(ScriptRecordKind::Action, "LeaveAreaLUA"));
}

}  // namespace
}  // namespace tazel
