// The C library's character set conversion, reduced to the Unicode forms and Latin-1. The one
// in the C library carries the tables of every East Asian character set, over a hundred
// kilobytes of the page's compressed program, for conversions nothing here asks for: SDL's
// string functions and the MP3 tag reader convert only between UTF-8, UTF-16 / UCS-2, UCS-4
// and Latin-1. Linked into the page's program, these definitions take the place of the C
// library's. Any other character set is refused, as iconv_open does for one it does not know.
#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

enum class Form { Utf8, Latin1, Ascii, Utf16Be, Utf16Le, Utf16, Ucs2Be, Ucs2Le, Utf32Be, Utf32Le };

// Names compared without case, dashes or underscores: "UTF-8", "utf8", "UCS_2LE".
bool formNamed(const char* name, Form& form) {
  std::string key;
  for (const char* c = name; *c; ++c) {
    if (*c != '-' && *c != '_') key += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  struct Entry {
    const char* name;
    Form form;
  };
  // The "internal" and wide forms are this little-endian machine's own order.
  static const Entry kForms[] = {
      {"UTF8", Form::Utf8},           {"ISO88591", Form::Latin1},       {"LATIN1", Form::Latin1},
      {"ASCII", Form::Ascii},         {"USASCII", Form::Ascii},         {"UTF16", Form::Utf16},
      {"UTF16BE", Form::Utf16Be},     {"UTF16LE", Form::Utf16Le},       {"UCS2", Form::Ucs2Be},
      {"UCS2BE", Form::Ucs2Be},       {"UCS2LE", Form::Ucs2Le},         {"UCS2INTERNAL", Form::Ucs2Le},
      {"UTF32", Form::Utf32Be},       {"UTF32BE", Form::Utf32Be},       {"UTF32LE", Form::Utf32Le},
      {"UCS4", Form::Utf32Be},        {"UCS4BE", Form::Utf32Be},        {"UCS4LE", Form::Utf32Le},
      {"UCS4INTERNAL", Form::Utf32Le}, {"WCHART", Form::Utf32Le},
  };
  for (const Entry& entry : kForms) {
    if (key == entry.name) {
      form = entry.form;
      return true;
    }
  }
  return false;
}

struct Converter {
  Form from;
  Form to;
  Form initialFrom;  // UTF-16 learns its byte order from a byte order mark
};

constexpr std::uint32_t kBad = 0xFFFFFFFF;    // not a character of the form
constexpr std::uint32_t kShort = 0xFFFFFFFE;  // the input ends inside a character
constexpr std::uint32_t kMark = 0xFFFFFFFD;   // a byte order mark read: nothing to write

std::uint32_t unit16(const unsigned char* p, bool big) {
  return big ? (std::uint32_t{p[0]} << 8) | p[1] : (std::uint32_t{p[1]} << 8) | p[0];
}

// The next character of `in` (`left` bytes), and how many bytes it took.
std::uint32_t decode(Converter& cd, const unsigned char* in, std::size_t left, std::size_t& used) {
  switch (cd.from) {
    case Form::Ascii:
      used = 1;
      return in[0] < 0x80 ? in[0] : kBad;
    case Form::Latin1:
      used = 1;
      return in[0];
    case Form::Utf8: {
      const unsigned char lead = in[0];
      std::size_t length;
      std::uint32_t c;
      // The second byte's range narrows after these leads: outside it lie overlong forms,
      // surrogates and values past Unicode, wrong before the character is complete, so an
      // input that ends there is not taken for one that merely ends early.
      unsigned char low = 0x80, high = 0xBF;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
      if (lead < 0x80) {
        used = 1;
        return lead;
      } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2, c = lead & 0x1Fu;
      } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3, c = lead & 0x0Fu;
      } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4, c = lead & 0x07u;
      } else {
        return kBad;
      }
      for (std::size_t i = 1; i < length; ++i) {
        if (i >= left) return kShort;
        if (in[i] < (i == 1 ? low : 0x80) || in[i] > (i == 1 ? high : 0xBF)) return kBad;
        c = (c << 6) | (in[i] & 0x3Fu);
      }
      used = length;
      return c;
    }
    // UCS-2 is read as UTF-16: the MP3 tag reader names a tag's UTF-16 text so, and a pair
    // there is a character past the BMP.
    case Form::Utf16:
    case Form::Utf16Be:
    case Form::Utf16Le:
    case Form::Ucs2Be:
    case Form::Ucs2Le: {
      if (left < 2) return kShort;
      if (cd.from == Form::Utf16) {
        const std::uint32_t mark = unit16(in, true);
        cd.from = mark == 0xFFFE ? Form::Utf16Le : Form::Utf16Be;
        if (mark == 0xFEFF || mark == 0xFFFE) {
          used = 2;
          return kMark;
        }
      }
      const bool big = cd.from == Form::Utf16Be || cd.from == Form::Ucs2Be;
      const std::uint32_t first = unit16(in, big);
      if (first >= 0xDC00 && first < 0xE000) return kBad;
      if (first < 0xD800 || first >= 0xE000) {
        used = 2;
        return first;
      }
      if (left < 4) return kShort;
      const std::uint32_t second = unit16(in + 2, big);
      if (second < 0xDC00 || second >= 0xE000) return kBad;
      used = 4;
      return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
    case Form::Utf32Be:
    case Form::Utf32Le: {
      if (left < 4) return kShort;
      const bool big = cd.from == Form::Utf32Be;
      const std::uint32_t c = big ? (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) | in[3]
                                  : (std::uint32_t{in[3]} << 24) | (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[1]} << 8) | in[0];
      used = 4;
      return c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) ? kBad : c;
    }
  }
  return kBad;
}

constexpr std::size_t kCannot = static_cast<std::size_t>(-1);

// Writes `c` in the target form; the bytes written, 0 when it has no room, kCannot when the
// form cannot hold the character.
std::size_t encode(Form to, std::uint32_t c, unsigned char* out, std::size_t room) {
  unsigned char bytes[4];
  std::size_t length = 0;
  switch (to) {
    case Form::Ascii:
    case Form::Latin1:
      if (c >= (to == Form::Ascii ? 0x80u : 0x100u)) return kCannot;
      bytes[length++] = static_cast<unsigned char>(c);
      break;
    case Form::Utf8:
      if (c < 0x80) {
        bytes[length++] = static_cast<unsigned char>(c);
      } else if (c < 0x800) {
        bytes[length++] = static_cast<unsigned char>(0xC0 | (c >> 6));
        bytes[length++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        bytes[length++] = static_cast<unsigned char>(0xE0 | (c >> 12));
        bytes[length++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[length++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      } else {
        bytes[length++] = static_cast<unsigned char>(0xF0 | (c >> 18));
        bytes[length++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        bytes[length++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[length++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      }
      break;
    case Form::Utf16:
    case Form::Utf16Be:
    case Form::Utf16Le:
    case Form::Ucs2Be:
    case Form::Ucs2Le: {
      // UCS-2 has no pairs: written there, one would read back as two halves of nothing.
      if (c >= 0x10000 && (to == Form::Ucs2Be || to == Form::Ucs2Le)) return kCannot;
      const bool big = to != Form::Utf16Le && to != Form::Ucs2Le;
      auto put = [&](std::uint32_t unit) {
        bytes[length++] = static_cast<unsigned char>(big ? unit >> 8 : unit & 0xFF);
        bytes[length++] = static_cast<unsigned char>(big ? unit & 0xFF : unit >> 8);
      };
      if (c < 0x10000) {
        put(c);
      } else {
        put(0xD800 + ((c - 0x10000) >> 10));
        put(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
      break;
    }
    case Form::Utf32Be:
    case Form::Utf32Le:
      for (int i = 0; i < 4; ++i) {
        const int shift = to == Form::Utf32Be ? 24 - 8 * i : 8 * i;
        bytes[length++] = static_cast<unsigned char>((c >> shift) & 0xFF);
      }
      break;
  }
  if (length > room) return 0;
  for (std::size_t i = 0; i < length; ++i) out[i] = bytes[i];
  return length;
}

}  // namespace

extern "C" iconv_t iconv_open(const char* tocode, const char* fromcode) {
  Form from, to;
  if (!tocode || !fromcode || !formNamed(tocode, to) || !formNamed(fromcode, from)) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  return new Converter{from, to, from};
}

extern "C" int iconv_close(iconv_t cd) {
  delete static_cast<Converter*>(cd);
  return 0;
}

extern "C" size_t iconv(iconv_t handle, char** __restrict inbuf, size_t* __restrict inbytesleft, char** __restrict outbuf,
                        size_t* __restrict outbytesleft) {
  auto& cd = *static_cast<Converter*>(handle);
  if (!inbuf || !*inbuf) {  // back to the initial state; nothing to flush in these forms
    cd.from = cd.initialFrom;
    return 0;
  }
  auto* in = reinterpret_cast<const unsigned char*>(*inbuf);
  auto* out = reinterpret_cast<unsigned char*>(*outbuf);
  size_t result = 0;
  while (*inbytesleft > 0) {
    std::size_t used = 0;
    std::uint32_t c = decode(cd, in, *inbytesleft, used);
    std::size_t written = 0;
    if (c == kShort || c == kBad) {
      errno = c == kShort ? EINVAL : EILSEQ;
      result = static_cast<size_t>(-1);
      break;
    }
    if (c != kMark) {
      written = encode(cd.to, c, out, *outbytesleft);
      if (written == kCannot) {
        errno = EILSEQ;
        result = static_cast<size_t>(-1);
        break;
      }
      if (written == 0) {
        errno = E2BIG;
        result = static_cast<size_t>(-1);
        break;
      }
    }
    in += used;
    *inbytesleft -= used;
    out += written;
    *outbytesleft -= written;
  }
  *inbuf = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
  *outbuf = reinterpret_cast<char*>(out);
  return result;
}
