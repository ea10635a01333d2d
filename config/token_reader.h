// White-space separated tokens and values out of a small text file read whole at once.
// Used by the "tando.ini" and "tando.tll" readers; line structure means nothing.
#ifndef CONFIG_TOKEN_READER_H
#define CONFIG_TOKEN_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TokenReader {
 public:
  static constexpr size_t kMaxToken = 19;  // longest key or label, characters

  // Reads the whole file; false when it cannot be opened or read.
  bool Load(const char* path);

  enum class Token { Word, Refused, End };
  // Next run of non-white-space characters. Word: copied, terminated, into out. Refused:
  // longer than kMaxToken or holding a zero byte, consumed whole and not copied (it can
  // be no key, and cutting it would make one). End: nothing left.
  Token Next(char (&out)[kMaxToken + 1]);

  // Values after a key; false (nothing consumed) when none of that form stands next.
  bool ReadInt(int32_t& value);
  bool ReadReal(float& value);
  // Next run of non-white-space characters into out (capacity bytes with the terminator);
  // false, consumed whole and out untouched, when it does not fit, holds a zero byte or
  // nothing is left.
  bool ReadText(char* out, size_t capacity);
  // The next run of non-white-space characters, not consumed (empty: nothing is left).
  std::string_view PeekRun();

 private:
  const char* Cursor() const { return text_.data() + pos_; }
  const char* End() const { return text_.data() + text_.size(); }
  // Skips blanks and returns the length of the run of non-blanks that follows.
  size_t SkipToRun();
  // Copies the run of length characters just consumed; false if it does not fit or holds a zero.
  bool CopyRun(size_t length, char* out, size_t capacity) const;

  std::string text_;
  size_t pos_ = 0;
};

#endif
