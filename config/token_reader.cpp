/*
 * Loads a whole file into memory, then hands it out through one forward-moving cursor, as
 * blank-separated runs or as numbers. Load must come first, since the other calls work on the text
 * it stored. A refused run is still consumed, while a failed number leaves the cursor in place.
 */
#include "config/token_reader.h"

#include <cstdio>
#include <cstring>

#include "config/number_text.h"

bool TokenReader::Load(const char* path) {
  text_.clear();
  pos_ = 0;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text_.append(chunk, n);
  bool failed = std::ferror(file) != 0;  // e.g. the path names a folder
  std::fclose(file);
  return !failed;
}

size_t TokenReader::SkipToRun() {
  while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  size_t length = 0;
  while (pos_ + length < text_.size() && !IsBlank(text_[pos_ + length])) ++length;
  return length;
}

// Expects pos_ already past the run, so callers advance first.
bool TokenReader::CopyRun(size_t length, char* out, size_t capacity) const {
  const char* run = text_.data() + pos_ - length;
  // The terminator needs room too: a 16-byte buffer takes 15 characters, not 16.
  if (length + 1 > capacity || std::memchr(run, '\0', length)) return false;
  std::memcpy(out, run, length);
  out[length] = '\0';
  return true;
}

TokenReader::Token TokenReader::Next(char (&out)[kMaxToken + 1]) {
  size_t length = SkipToRun();
  if (length == 0) return Token::End;
  pos_ += length;
  return CopyRun(length, out, sizeof out) ? Token::Word : Token::Refused;
}

// Stops after the last digit, not at the run's end: "12abc" gives 12 and leaves "abc" as the next
// token.
bool TokenReader::ReadInt(int32_t& value) {
  const char* after = ::ReadInt(Cursor(), End(), value);
  if (!after) return false;
  pos_ = after - text_.data();
  return true;
}

bool TokenReader::ReadReal(float& value) {
  const char* after = ::ReadReal(Cursor(), End(), value);
  if (!after) return false;
  pos_ = after - text_.data();
  return true;
}

// The view points into text_, so the next Load invalidates it.
std::string_view TokenReader::PeekRun() {
  const size_t length = SkipToRun();
  return std::string_view(text_.data() + pos_, length);
}

bool TokenReader::ReadText(char* out, size_t capacity) {
  size_t length = SkipToRun();
  if (length == 0) return false;
  pos_ += length;
  return CopyRun(length, out, capacity);
}
