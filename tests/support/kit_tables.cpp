/*
 * Builds a fixed list of small 2DA tables as text in memory, each made into a resource of type
 * k_2da_type for the archive number the caller gives. Each text holds the signature, a default
 * value, the column names and then the rows, with CR LF line ends. No state is kept, so a caller
 * may change its vector freely.
 */
#include "support/kit_tables.h"

namespace tazel::testing {

std::vector<TestResource> kit_tables(std::size_t biff) {
  auto table = [biff](const std::string& name, const std::string& text) {
    return TestResource{name, k_2da_type, text, biff};
  };
  // A table's line count includes the three lines before its rows: WEAPPROF has 3 + 3 = 6 and
  // 25STWEAP 3 + 2 = 5. A row added here changes the counts that the header states.
  return {
      table("KITLIST",
            "2DA V1.0\r\n*\r\n"
            "    ROWNAME      LOWER MIXED HELP ABILITIES PROFICIENCY UNUSABLE   CLASS\r\n"
            "1   BERSERKER    10    11    12   CLABFI02  4           0x00004000 2\r\n"
            "2   WIZARDSLAYER 13    14    15   CLABFI03  4           0x00008000 2\r\n"),
      table("WEAPPROF",
            "2DA V1.0\r\n0\r\n"
            "             ID NAME_REF FIGHTER BERSERKER\r\n"
            "BASTARDSWORD 89 0        2       2\r\n"
            "LONGSWORD    90 0        2       2\r\n"
            "SHORTSWORD   91 0        2       1\r\n"),
      table("CLASWEAP", "2DA V1.0\r\n0\r\n     DAGGER SWORD\r\nFIGHTER 1 1\r\n"),
      table("ABCLASRQ", "2DA V1.0\r\n0\r\n     MIN_STR MIN_DEX\r\nFIGHTER 9 0\r\n"),
      table("ABCLSMOD", "2DA V1.0\r\n0\r\n     STR DEX\r\nFIGHTER 0 0\r\n"),
      table("ABDCDSRQ", "2DA V1.0\r\n0\r\n     MIN_STR MIN_DEX\r\nFIGHTER 15 0\r\n"),
      table("ABDCSCRQ", "2DA V1.0\r\n0\r\n     MIN_STR MIN_DEX\r\nFIGHTER 17 0\r\n"),
      table("ALIGNMNT", "2DA V1.0\r\n0\r\n     LG NG CG\r\nFIGHTER 1 1 1\r\n"),
      table("DUALCLAS", "2DA V1.0\r\n0\r\n     FIGHTER MAGE\r\nFIGHTER 0 1\r\n"),
      table("LUABBR", "2DA V1.0\r\n*\r\n     ABBREV\r\nFIGHTER Fi\r\n"),
      table("25STWEAP",
            "2DA V1.0\r\n*\r\n      FIGHTER BERSERKER\r\nSWORD 1       2\r\nAXE   3       4\r\n"),
      table("K_F_H", "2DA V1.0\r\n0\r\n   KIT\r\n0  0\r\n1  1\r\n"),
      table("SONGLIST",
            "2DA V1.0\r\n****\r\n  RESOURCE\r\n0 No_music ****\r\n1 Battle1 BATTLE1.MUS\r\n"),
  };
}

}  // namespace tazel::testing
