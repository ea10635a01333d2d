// Reader of "tando.tll": twenty entries, each a label word (discarded) and a tool length.
#include "config/machine_config.h"
#include "config/token_reader.h"
#include "vekbus/vekbus.h"

int ReadToolLengths(ToolLengthTable& tools, const char* path) {
  TokenReader reader;
  if (!reader.Load(path)) {
    SimpleMsgBox("Could not find TANDO.TLL");
    return -1;
  }
  char label[TokenReader::kMaxToken + 1];
  for (float& length : tools.length) {
    // An over-long label is refused rather than cut, so a length is never paired with
    // the tail of a label.
    if (reader.Next(label) != TokenReader::Token::Word) return -2;
    if (!reader.ReadReal(length)) return -2;
  }
  return 0;
}
