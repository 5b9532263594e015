// Shared by the script layer's unit tests: IDS files held in memory, the IDS excerpt of the
// worked examples, and a compiler and decompiler over them that capture what they print.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "script/compiler.h"
#include "script/decompiler.h"
#include "script/ids_library.h"

namespace tazel::fixtures {

// A library reading NAME.IDS from `files` (keys upper-cased, without extension); every read
// is counted in `reads`.
inline std::unique_ptr<IdsLibrary> library_of(const std::map<std::string, std::string>& files,
                                              std::map<std::string, int>* reads = nullptr) {
  return std::make_unique<IdsLibrary>(
      [files, reads](const std::string& name) -> std::optional<std::string> {
        if (reads != nullptr) ++(*reads)[name];
        auto found = files.find(name);
        if (found == files.end()) return std::nullopt;
        return found->second;
      });
}

// The Baldur's Gate II lines the worked examples use, and Torment's for the fifth.
inline std::map<std::string, std::string> example_ids() {
  return {
      {"TRIGGER",
       "IDS V1.0\n"
       "0x400F Global(S:Name*,S:Area*,I:Value*)\n"
       "0x401C See(O:Object*)\n"
       "0x4023 True()\n"
       "0x4040 GlobalTimerExpired(S:Name*,S:Area*)\n"
       "0x4045 CheckStatGT(O:Object*,I:Value*,I:StatNum*Stats)\n"
       "0x4089 OR(I:OrCount*)\n"},
      {"ACTION",
       "IDS V1.0\n"
       "1 ActionOverride(O:Actor*,A:Action*)\n"
       "7 CreateCreature(S:NewObject*,P:Location*,I:Face*)\n"
       "23 MoveToPoint(P:Point*)\n"
       "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
       "31 Spell(O:Target*,I:Spell*Spell)\n"
       "31 SpellRES(S:RES*,O:Target*)\n"
       "115 SetGlobalTimer(S:Name*,S:Area*,I:Time*GTimes)\n"
       "245 SaveObjectLocation(S:Area*,S:Global*,O:Object*)\n"
       "269 DisplayStringHead(O:Object*,I:StrRef*)\n"},
      {"OBJECT", "1 Myself\n12 NearestEnemyOf\n18 LastSeenBy\n21 Player1\n"},
      {"EA", "2 PC\n255 ENEMY\n"},
      {"CLASS", "202 MAGE_ALL\n"},
      {"STATS", "34 LEVEL\n"},
      {"SPELL", "2112 WIZARD_MAGIC_MISSILE\n"},
      {"GTIMES", "7200 ONE_DAY\n"},
  };
}

inline std::map<std::string, std::string> torment_ids() {
  return {
      {"TRIGGER",
       "0x4075 NearLocation(O:Object*,P:Point*,I:Range*)\n"
       "0x409a Faction(O:Object*,I:Value*Faction)\n"},
      {"ACTION", "268 ChangeFaction(O:Object*,I:Value*Faction)\n"},
      {"OBJECT", "27 Protagonist\n"},
      {"FACTION", "2 DUSTMEN\n"},
  };
}

// A compile or decompile with its output and what it printed; `error` is the failure's
// description, empty when it worked.
struct ScriptRun {
  std::string output;
  std::string printed;
  std::string error;
};

class ScriptTest : public ::testing::Test {
 protected:
  void use(std::map<std::string, std::string> files, ScriptFormat format = ScriptFormat::Baldur) {
    ids = library_of(files, &reads);
    this->format = format;
  }

  ScriptContext context() {
    ScriptContext c{*ids, format, {}};
    c.texts.string_number = [this](const TlkString& text) -> std::int32_t {
      if (const auto* reference = std::get_if<TransString>(&text)) {
        auto found = translations.find(reference->number);
        if (found == translations.end()) throw NotFound();
        return found->second;
      }
      return next_new_string++;
    };
    return c;
  }

  template <typename Step>
  ScriptRun run(Step&& step) {
    ScriptRun result;
    ::testing::internal::CaptureStdout();
    try {
      result.output = step();
    } catch (const Error& e) {
      result.error = e.describe();
    }
    result.printed = ::testing::internal::GetCapturedStdout();
    return result;
  }

  ScriptRun compile(const std::string& text, const std::string& file = "x.baf") {
    return run([&] {
      ScriptContext c = context();
      return compile_baf_text(c, file, text);
    });
  }

  ScriptRun decompile(const std::string& bytes, const std::string& file = "X.BCS") {
    return run([&] {
      ScriptContext c = context();
      return decompile_bcs_text(c, file, bytes);
    });
  }

  std::unique_ptr<IdsLibrary> ids = library_of({});
  ScriptFormat format = ScriptFormat::Baldur;
  std::map<std::string, int> reads;
  // What @N stands for, as strrefs; literal texts get new strrefs counting from 74100.
  std::map<std::int32_t, std::int32_t> translations;
  std::int32_t next_new_string = 74100;
};

}  // namespace tazel::fixtures
