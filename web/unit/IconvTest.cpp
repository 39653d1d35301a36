// The page's own character set conversion (web/Iconv.cpp), held to what callers of iconv rely
// on: SDL's string conversion grows its buffer on E2BIG and goes on from where the call stopped,
// skips a byte on EILSEQ and stops on EINVAL; the MP3 tag reader converts UTF-16 tag text.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// One call of iconv on `in` from `offset`, with `room` bytes of output.
struct Step {
  std::size_t result;
  int error;
  std::size_t inLeft;
  std::size_t outLeft;
  std::string out;  // what the call wrote
};

Step step(iconv_t cd, const std::string& in, std::size_t offset, std::size_t room) {
  std::string input = in.substr(offset);
  std::vector<char> buffer(room + 1);
  char* inPointer = input.data();
  char* outPointer = buffer.data();
  std::size_t inLeft = input.size();
  std::size_t outLeft = room;
  errno = 0;
  const std::size_t result = iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
  const int error = errno;
  // The pointers and the counts must tell the same story, or a caller's next call goes astray.
  EXPECT_EQ(inPointer - input.data(), static_cast<std::ptrdiff_t>(input.size() - inLeft));
  EXPECT_EQ(outPointer - buffer.data(), static_cast<std::ptrdiff_t>(room - outLeft));
  return {result, error, inLeft, outLeft, std::string(buffer.data(), outPointer)};
}

iconv_t openConverter(const char* to, const char* from) {
  const iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, kNoConverter) << from << " to " << to;
  return cd;
}

// The whole of `in` converted at once; "" on any failure (the failure reported).
std::string convert(const char* to, const char* from, const std::string& in) {
  const iconv_t cd = openConverter(to, from);
  if (cd == kNoConverter) return "";
  const Step s = step(cd, in, 0, 4 * in.size() + 4);
  iconv_close(cd);
  EXPECT_EQ(s.result, 0u) << from << " to " << to << ": errno " << s.error;
  EXPECT_EQ(s.inLeft, 0u) << from << " to " << to;
  return s.result == 0 ? s.out : "";
}

// Bytes shown as hex, so a failure says which byte is wrong.
std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
    text += ' ';
  }
  return text;
}

// The same text in each form that can hold it; names spelt as callers spell them.
using Forms = std::vector<std::pair<const char*, std::string>>;
const std::vector<Forms> kTexts = {
    {{"UTF-8", "A"}, {"ASCII", "A"}, {"ISO-8859-1", "A"}, {"UTF-16BE", "\0A"s}, {"UTF-16LE", "A\0"s},
     {"UCS-2LE", "A\0"s}, {"UTF-32BE", "\0\0\0A"s}, {"WCHAR_T", "A\0\0\0"s}},
    // é: Latin-1 holds it in one byte, UTF-8 in two.
    {{"UTF-8", "\xC3\xA9"}, {"ISO-8859-1", "\xE9"}, {"latin1", "\xE9"}, {"UTF-16BE", "\0\xE9"s},
     {"UCS-2BE", "\0\xE9"s}, {"UTF-32LE", "\xE9\0\0\0"s}},
    // Ж (U+0416), in the BMP and past Latin-1.
    {{"UTF-8", "\xD0\x96"}, {"utf8", "\xD0\x96"}, {"UTF-16BE", "\x04\x16"}, {"UTF-16LE", "\x16\x04"},
     {"UCS-2", "\x04\x16"}, {"UCS-2-INTERNAL", "\x16\x04"}, {"UCS-4", "\0\0\x04\x16"s}, {"UCS-4LE", "\x16\x04\0\0"s}},
    // U+1F600, past the BMP: a surrogate pair in UTF-16.
    {{"UTF-8", "\xF0\x9F\x98\x80"}, {"UTF-16BE", "\xD8\x3D\xDE\x00"s}, {"UTF-16LE", "\x3D\xD8\x00\xDE"s},
     {"UTF-32BE", "\0\x01\xF6\x00"s}, {"UCS-4-INTERNAL", "\x00\xF6\x01\x00"s}},
    // A run of them, € (three bytes of UTF-8) among them.
    {{"UTF-8", "a\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80z"},
     {"UTF-16LE", "a\0\xE9\0\x16\x04\xAC\x20\x3D\xD8\x00\xDEz\0"s},
     {"UTF-32BE", "\0\0\0a\0\0\0\xE9\0\0\x04\x16\0\0\x20\xAC\0\x01\xF6\x00\0\0\0z"s}},
};

TEST(IconvTest, EachFormConvertsToEveryOtherThatHoldsTheText) {
  for (const Forms& forms : kTexts) {
    for (const auto& [from, in] : forms) {
      for (const auto& [to, expected] : forms) {
        EXPECT_EQ(hex(convert(to, from, in)), hex(expected)) << from << " to " << to;
      }
    }
  }
}

TEST(IconvTest, Utf16TakesItsByteOrderFromALeadingMark) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xFE\xFF\x04\x16", "\xD0\x96"},                  // big-endian mark
      {"\xFF\xFE\x16\x04", "\xD0\x96"},                  // little-endian mark
      {"\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},  // a pair in little-endian order
      {"\x04\x16", "\xD0\x96"},                          // no mark: big-endian
      {"\xFE\xFF\0A\xFE\xFF"s, "A\xEF\xBB\xBF"},         // a later mark is a character
  };
  for (const auto& [in, expected] : cases) {
    EXPECT_EQ(hex(convert("UTF-8", "UTF-16", in)), hex(expected)) << hex(in);
  }
}

TEST(IconvTest, InvalidOrUnfinishedInputStopsAtTheCharacterAndSaysWhy) {
  struct Case {
    const char* to;
    const char* from;
    std::string in;
    int error;
    std::size_t converted;  // input bytes converted before the stop
    std::string out;
  };
  const Case cases[] = {
      // Not a character of the source form.
      {"UTF-8", "UTF-16LE", "A\0\x00\xDC" "B\0"s, EILSEQ, 2, "A"},  // a lone low surrogate
      {"UTF-8", "UTF-16BE", "\xD8\x3D\0A"s, EILSEQ, 0, ""},         // a high one without its low
      {"UTF-8", "UCS-4", "\0\0\xD8\0"s, EILSEQ, 0, ""},             // a surrogate as a value
      {"UTF-8", "UTF-32LE", "A\0\0\0\0\0\x11\0"s, EILSEQ, 4, "A"},  // past U+10FFFF
      {"UTF-16LE", "UTF-8", "a\xFF" "b", EILSEQ, 1, "a\0"s},        // never a UTF-8 byte
      {"UTF-8", "UTF-8", "\x80", EILSEQ, 0, ""},                    // a continuation with no lead
      {"UTF-8", "UTF-8", "\xC0\x80", EILSEQ, 0, ""},                // overlong
      {"UTF-8", "UTF-8", "\xED\xA0\x80", EILSEQ, 0, ""},            // a surrogate
      {"UTF-8", "UTF-8", "\xF4\x90\x80\x80", EILSEQ, 0, ""},        // past U+10FFFF
      {"UTF-8", "UTF-8", "\xE2\x82z", EILSEQ, 0, ""},               // cut short by a character
      {"UTF-8", "ASCII", "a\xE9", EILSEQ, 1, "a"},
      // A character the target cannot hold.
      {"ISO-8859-1", "UTF-8", "a\xD0\x96", EILSEQ, 1, "a"},
      {"ASCII", "UTF-8", "\xC3\xA9", EILSEQ, 0, ""},
      {"UCS-2LE", "UTF-8", "a\xF0\x9F\x98\x80", EILSEQ, 1, "a\0"s},
      // The input ends inside a character.
      {"UTF-16LE", "UTF-8", "a\xE2\x82", EINVAL, 1, "a\0"s},
      {"UTF-8", "UTF-8", "\xF0\x9F\x98", EINVAL, 0, ""},
      {"UTF-8", "UTF-16LE", "A\0\x16"s, EINVAL, 2, "A"},
      {"UTF-8", "UTF-16BE", "\xD8\x3D", EINVAL, 0, ""},
      {"UTF-8", "UTF-16BE", "\xD8\x3D\xDE", EINVAL, 0, ""},
      {"UTF-8", "UCS-4", "\0\0\0A\0\0"s, EINVAL, 4, "A"},
      // ...unless no ending could make a character of it.
      {"UTF-8", "UTF-8", "\xE0\x80", EILSEQ, 0, ""},  // overlong
      {"UTF-8", "UTF-8", "\xED\xA0", EILSEQ, 0, ""},  // a surrogate
      {"UTF-8", "UTF-8", "\xF4\x90", EILSEQ, 0, ""},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    const iconv_t cd = openConverter(c.to, c.from);
    if (cd == kNoConverter) continue;
    const Step s = step(cd, c.in, 0, 64);
    iconv_close(cd);
    EXPECT_EQ(s.result, kFailed) << c.from << " to " << c.to << ": " << hex(c.in);
    EXPECT_EQ(s.error, c.error) << c.from << " to " << c.to << ": " << hex(c.in);
    EXPECT_EQ(s.inLeft, c.in.size() - c.converted) << c.from << " to " << c.to << ": " << hex(c.in);
    EXPECT_EQ(hex(s.out), hex(c.out)) << c.from << " to " << c.to << ": " << hex(c.in);
  }
}

TEST(IconvTest, AFullOutputStopsBeforeTheCharacterAndTheNextCallGoesOn) {
  struct Case {
    const char* to;
    const char* from;
    std::string in;
    std::size_t room;
    std::size_t inLeft;
    std::string out;  // of the first call
    std::string rest;  // of the second, with room enough
  };
  const Case cases[] = {
      {"UTF-16LE", "UTF-8", "a\xD0\x96\xF0\x9F\x98\x80", 3, 6, "a\0"s, "\x16\x04\x3D\xD8\x00\xDE"s},
      // No half of a pair.
      {"UTF-16BE", "UTF-8", "\xF0\x9F\x98\x80", 3, 4, "", "\xD8\x3D\xDE\x00"s},
      {"UTF-8", "UTF-16LE", "\x16\x04\xE9\0"s, 3, 2, "\xD0\x96", "\xC3\xA9"},
      {"UTF-8", "ISO-8859-1", "\xE9\xE9", 3, 1, "\xC3\xA9", "\xC3\xA9"},
      {"UCS-4", "UTF-8", "A", 0, 1, "", "\0\0\0A"s},
      // The byte order read from the mark holds for the next call.
      {"UTF-8", "UTF-16", "\xFF\xFE\x16\x04", 1, 2, "", "\xD0\x96"},
  };
  for (const Case& c : cases) {
    const iconv_t cd = openConverter(c.to, c.from);
    if (cd == kNoConverter) continue;
    const Step first = step(cd, c.in, 0, c.room);
    EXPECT_EQ(first.result, kFailed) << c.from << " to " << c.to << ": " << hex(c.in);
    EXPECT_EQ(first.error, E2BIG) << c.from << " to " << c.to << ": " << hex(c.in);
    EXPECT_EQ(first.inLeft, c.inLeft) << c.from << " to " << c.to << ": " << hex(c.in);
    EXPECT_EQ(hex(first.out), hex(c.out)) << c.from << " to " << c.to << ": " << hex(c.in);
    const Step second = step(cd, c.in, c.in.size() - first.inLeft, 64);
    iconv_close(cd);
    EXPECT_EQ(second.result, 0u) << c.from << " to " << c.to << ": " << hex(c.in);
    EXPECT_EQ(second.inLeft, 0u) << c.from << " to " << c.to << ": " << hex(c.in);
    EXPECT_EQ(hex(second.out), hex(c.rest)) << c.from << " to " << c.to << ": " << hex(c.in);
  }
}

TEST(IconvTest, ResetReadsAByteOrderMarkAfresh) {
  const iconv_t cd = openConverter("UTF-8", "UTF-16");
  ASSERT_NE(cd, kNoConverter);
  EXPECT_EQ(step(cd, "\xFF\xFE" "A\0"s, 0, 8).out, "A");
  // Without the reset the converter stays little-endian and reads FE FF as U+FFFE.
  EXPECT_EQ(iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(step(cd, "\xFE\xFF\0B"s, 0, 8).out, "B");

  // The form that may write a return to the initial state: these forms have none to write.
  char* noInput = nullptr;
  std::size_t noneLeft = 0;
  char buffer[8];
  char* out = buffer;
  std::size_t outLeft = sizeof buffer;
  EXPECT_EQ(iconv(cd, &noInput, &noneLeft, &out, &outLeft), 0u);
  EXPECT_EQ(static_cast<void*>(out), static_cast<void*>(buffer));
  EXPECT_EQ(outLeft, sizeof buffer);
  EXPECT_EQ(step(cd, "\xFF\xFE" "C\0"s, 0, 8).out, "C");
  EXPECT_EQ(iconv_close(cd), 0);
}

TEST(IconvTest, AnUnknownCharacterSetIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"UTF-8", "SHIFT_JIS"}, {"KOI8-R", "UTF-8"}, {"UTF-7", "UTF-16LE"}, {"UTF-8", "UTF-8X"}};
  for (const auto& [to, from] : cases) {
    errno = 0;
    EXPECT_EQ(iconv_open(to, from), kNoConverter) << from << " to " << to;
    EXPECT_EQ(errno, EINVAL) << from << " to " << to;
  }
}

}  // namespace
