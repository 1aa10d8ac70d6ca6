// The --script file (recorded input as JSON lines): every line is an event or is skipped.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/InputScript.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const InputScript script = InputScript::Parse(text, "script.jsonl");
  uint64_t last = 0;
  for (const ScriptEvent& e : script.events()) {
    FUZZ_CHECK(e.frame >= last);
    last = e.frame;
    FUZZ_CHECK(std::isfinite(e.position.x) && std::isfinite(e.position.y));
    FUZZ_CHECK(e.id >= 0 && e.id <= 1023);
  }
  return 0;
}
