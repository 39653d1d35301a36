/*
 * Turns PNG and JPEG data into 8-bit RGBA pixels, writes such pixels back to disk and shrinks
 * opaque pictures. Input from a file or a span goes through format detection to a decoder, which
 * checks the header's size before it allocates and then fills the image's own buffer. The error
 * handlers turn a fatal library error into a jump back to the decoder or encoder, and its text
 * travels in a state struct owned by the calling method, which logs it. Saving encodes to a
 * temporary file that is renamed over the target once flushed and closed.
 */
#include "engine/image/Image.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/Log.h"
#include "engine/files/FileSystem.h"

namespace engine {
namespace {

constexpr const char* kTag = "image";

enum class Format { Unknown, Png, Jpeg };

// The length is tested before the bytes, so input too short for a signature, or empty, comes out
// as Unknown without a read past its end.
Format detectFormat(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= 8 && memcmp(bytes.data(), kPngSignature, 8) == 0) return Format::Png;
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return Format::Jpeg;
  return Format::Unknown;
}

// Checked on the header's numbers, before anything the size of the picture is allocated.
bool withinLimits(uint64_t width, uint64_t height, const std::string& name, int maxSide) {
  if (width == 0 || height == 0) {
    ENGINE_LOGE(kTag, "%s: empty picture (%llux%llu)", name.c_str(), static_cast<unsigned long long>(width),
                static_cast<unsigned long long>(height));
    return false;
  }
  // Both sides are bounded before they are multiplied below, so the 64-bit product cannot wrap.
  if (width > static_cast<uint64_t>(maxSide) || height > static_cast<uint64_t>(maxSide)) {
    ENGINE_LOGE(kTag, "%s: %llux%llu is over %d pixels a side", name.c_str(),
                static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), maxSide);
    return false;
  }
  // The comparison is strict: 8192 x 8192 x 4 is 268435456 bytes, exactly 256 MiB, and still
  // passes.
  if (width * height * 4 > Image::kMaxDecodedBytes) {
    ENGINE_LOGE(kTag, "%s: %llux%llu is over %zu MiB decoded", name.c_str(),
                static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                Image::kMaxDecodedBytes >> 20);
    return false;
  }
  return true;
}

// Folds ASCII capitals in `text` but not in `suffix`, so the suffix must be given in lower case:
// "A.PNG" matches ".png", but not ".PNG".
bool endsWith(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// ---- PNG ------------------------------------------------------------------------------------
// libpng reports fatal errors by longjmp. Every function that calls setjmp below keeps its
// C++ objects (with destructors) outside the jump's reach: the state lives in a struct owned by
// the caller, and nothing with a destructor is constructed between setjmp and the last libpng call.

struct PngReadState {
  // A view, not a copy: the caller's bytes must stay in place until decoding ends.
  std::span<const uint8_t> bytes;
  // Stays at or below bytes.size(), because pngRead checks before it advances; the subtraction
  // there relies on this not to wrap.
  size_t offset = 0;
  char message[200] = "";
};

// Must not return to libpng, which treats the error as fatal. The message is copied first, cut to
// fit if need be, because initWithBytes reads it after the jump.
void pngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
  snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}  // harmless (sRGB profiles and the like)

void pngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  // With 10 bytes in all and an offset of 8, a request for 4 exceeds the 2 left. png_error ends in
  // pngError's jump, so the copy below is not reached.
  if (length > state->bytes.size() - state->offset) png_error(png, "truncated data");
  memcpy(out, state->bytes.data() + state->offset, length);
  state->offset += length;
}

// Corrupt leaves the logging to initWithBytes; Refused means withinLimits has logged the reason,
// so a failure gives one line, not two.
enum class DecodeResult { Ok, Corrupt, Refused };

// Fills `pixels` and the size; on failure the caller clears them.
DecodeResult decodePngInto(PngReadState& state, const std::string& name, int maxSide, std::vector<uint8_t>& pixels,
                           int& width, int& height, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
  if (!png) return DecodeResult::Corrupt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return DecodeResult::Corrupt;
  }
  // Written only before setjmp or read after it through a volatile: a longjmp leaves the
  // value intact either way.
  volatile DecodeResult result = DecodeResult::Corrupt;
  // Zero on the direct call, non-zero when pngError jumps back here from a libpng call below; this
  // branch then frees both structs.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
  }
  png_set_read_fn(png, &state, pngRead);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (!withinLimits(w, h, name, maxSide)) {
    result = DecodeResult::Refused;
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
  }
  // Whatever the stored form, hand back 8-bit RGBA.
  const int colorType = png_get_color_type(png, info);
  // These calls only register conversions, and png_read_update_info works out the resulting row
  // layout, so they must come before it. Palette entries and greys under 8 bits become full bytes,
  // a tRNS chunk becomes alpha, 16-bit samples lose their low byte and grey is spread over three
  // channels.
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Adds an opaque fourth byte where the picture has no alpha by now; one that has alpha keeps its
  // own.
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row pointers below are w * 4 bytes apart, 400 for a width of 100. A longer row would run
  // into the next one, and the last past the buffer.
  if (png_get_rowbytes(png, info) != size_t{w} * 4) png_error(png, "unexpected row layout");

  // Rows go straight into the picture's own buffer: no intermediate copy.
  pixels.resize(size_t{w} * h * 4);
  // These pointers refer into `pixels`, which must not be resized until the read is over.
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + size_t{y} * w * 4;
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file cut off after its pixel data also counts as corrupt.
  png_read_end(png, nullptr);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  result = DecodeResult::Ok;
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

// ---- JPEG -----------------------------------------------------------------------------------

struct JpegError {
  // Has to stay the first member: libjpeg hands back a pointer to the manager, and jpegErrorExit
  // casts it to the whole struct.
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// `info` still holds the error's code and parameters.
void jpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->message);
  longjmp(error->jump, 1);
}

// A premature end of data is only a warning to libjpeg, which then pads the picture with grey;
// a truncated file is corrupt for us.
void jpegMessage(j_common_ptr info, int level) {
  // Warnings arrive with a negative level, trace messages with zero or more. Other warnings are
  // dropped and decoding goes on.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) jpegErrorExit(info);
}

// The caller owns `error` and `pixels`, so both outlive the jump, and rows left by a failure are
// the caller's to clear.
DecodeResult decodeJpegInto(std::span<const uint8_t> bytes, const std::string& name, int maxSide, JpegError& error,
                            std::vector<uint8_t>& pixels, int& width, int& height) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  error.manager.emit_message = jpegMessage;
  volatile DecodeResult result = DecodeResult::Corrupt;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return result;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (!withinLimits(info.image_width, info.image_height, name, maxSide)) {
    result = DecodeResult::Refused;
    jpeg_destroy_decompress(&info);
    return result;
  }
  // libjpeg-turbo converts to RGBA itself, straight into our rows.
  info.out_color_space = JCS_EXT_RGBA;
  // The output colour space is set between jpeg_read_header, which fills in a default, and this
  // call, which fixes the output format. The fourth byte comes out as 255, so a decoded JPEG
  // passes opaque().
  jpeg_start_decompress(&info);
  const size_t w = info.output_width;
  const size_t h = info.output_height;
  pixels.resize(w * h * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + size_t{info.output_scanline} * w * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  result = DecodeResult::Ok;
  jpeg_destroy_decompress(&info);
  return result;
}

// ---- Saving ---------------------------------------------------------------------------------

struct PngWriteState {
  char message[200] = "";
};

void pngWriteError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
  snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// Neither flushes nor closes `file`; saveToFile does both, whatever is returned here.
bool writePng(FILE* file, const Image& image, bool withAlpha, PngWriteState& state,
              std::vector<png_const_bytep>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngWriteError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const int w = image.width();
  const int h = image.height();
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Comes before the filler call: the header states what the file holds, while the filler
  // describes the rows in memory, which have four bytes a pixel either way.
  png_write_info(png, info);
  // Dropping alpha: libpng strips the fourth byte of each pixel as it writes, no RGB copy.
  if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  rows.resize(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = image.pixels().data() + size_t(y) * size_t(w) * 4;
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writeJpeg(FILE* file, const Image& image, JpegError& error) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  error.manager.emit_message = jpegMessage;  // nothing on standard error
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(image.width());
  info.image_height = static_cast<JDIMENSION>(image.height());
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;  // the encoder ignores the fourth byte
  // Derives its settings from in_color_space, so that must be set before; the quality comes after,
  // or the defaults would replace it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = size_t(image.width()) * 4;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.pixels().data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool Image::initWithBytes(std::span<const uint8_t> bytes, const std::string& name, int maxSide) {
  width_ = height_ = 0;
  pixels_.clear();
  int w = 0, h = 0;
  DecodeResult result = DecodeResult::Corrupt;
  const char* message = "";
  // Both states live outside the switch because `message` points into one of them when the failure
  // is logged.
  PngReadState png;
  JpegError jpeg;
  switch (detectFormat(bytes)) {
    case Format::Png: {
      png.bytes = bytes;
      std::vector<png_bytep> rows;
      // A caller can lower the side limit this way but not raise it above kMaxSide.
      result = decodePngInto(png, name, std::min(maxSide, kMaxSide), pixels_, w, h, rows);
      message = png.message;
      break;
    }
    case Format::Jpeg:
      result = decodeJpegInto(bytes, name, std::min(maxSide, kMaxSide), jpeg, pixels_, w, h);
      message = jpeg.message;
      break;
    case Format::Unknown:
      ENGINE_LOGE(kTag, "%s: neither PNG nor JPEG data (%zu bytes)", name.c_str(), bytes.size());
      return false;
  }
  if (result != DecodeResult::Ok) {
    // Refusals logged their reason already.
    if (result == DecodeResult::Corrupt) ENGINE_LOGE(kTag, "%s: corrupt picture: %s", name.c_str(), message);
    // Drops rows decoded before the failure. The size is still 0 x 0, as w and h are copied only
    // on success.
    pixels_ = {};
    return false;
  }
  width_ = w;
  height_ = h;
  return true;
}

bool Image::initWithFile(const std::string& path, size_t maxFileBytes) {
  // Cleared here as well, since a failed read returns before initWithBytes would do it.
  width_ = height_ = 0;
  pixels_.clear();
  const std::optional<std::vector<uint8_t>> bytes = FileSystem::readFile(path, maxFileBytes, "picture");
  if (!bytes) return false;  // the reader named the file
  return initWithBytes(*bytes, path);
}

// A rejected call keeps the picture held before, unlike the two loaders above. A 2 x 3 picture
// needs exactly 24 bytes.
bool Image::initWithPixels(int width, int height, std::vector<uint8_t> rgba) {
  if (!ENGINE_CHECK(width > 0 && height > 0 && rgba.size() == size_t(width) * size_t(height) * 4,
                    "initWithPixels needs width * height * 4 bytes (got %dx%d and %zu bytes)", width, height,
                    rgba.size()))
    return false;
  width_ = width;
  height_ = height;
  pixels_ = std::move(rgba);
  return true;
}

bool Image::saveToFile(const std::string& path, bool withAlpha) const {
  const bool png = endsWith(path, ".png");
  const bool jpeg = endsWith(path, ".jpg") || endsWith(path, ".jpeg");
  if (!png && !jpeg) {
    ENGINE_LOGE(kTag, "%s: cannot save: the name ends neither in .png nor in .jpg/.jpeg", path.c_str());
    return false;
  }
  if (empty()) {
    ENGINE_LOGE(kTag, "%s: cannot save an empty picture", path.c_str());
    return false;
  }
  // A temporary in the same directory, so the rename is atomic and never crosses file systems.
  std::string temporary = path + ".XXXXXX";
  // Replaces the X's inside `temporary` itself, which from here on holds the real name for unlink
  // and rename.
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    ENGINE_LOGE(kTag, "%s: cannot create a temporary file: %s", path.c_str(), strerror(errno));
    return false;
  }
  fchmod(fd, 0644);  // mkstemp makes it private; the saved file is an ordinary one
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    // The descriptor is ours to close until fdopen succeeds; after that fclose closes it with the
    // stream.
    close(fd);
    unlink(temporary.c_str());
    ENGINE_LOGE(kTag, "%s: cannot open a temporary file", path.c_str());
    return false;
  }
  bool written;
  const char* message;
  PngWriteState pngState;
  JpegError jpegError;
  if (png) {
    std::vector<png_const_bytep> rows;
    written = writePng(file, *this, withAlpha, pngState, rows);
    message = pngState.message;
  } else {
    written = writeJpeg(file, *this, jpegError);
    message = jpegError.message;
  }
  // fflush hands the buffered bytes to the kernel and fsync sends them to the disk, both before
  // the rename, so the final name does not come to stand for a half-written file.
  const bool flushed = fflush(file) == 0 && fsync(fileno(file)) == 0;
  const bool closed = fclose(file) == 0;
  if (!written || !flushed || !closed) {
    unlink(temporary.c_str());
    ENGINE_LOGE(kTag, "%s: cannot write: %s", path.c_str(), *message ? message : strerror(errno));
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    // Kept aside because unlink may overwrite errno.
    const int error = errno;
    unlink(temporary.c_str());
    ENGINE_LOGE(kTag, "%s: cannot replace: %s", path.c_str(), strerror(error));
    return false;
  }
  return true;
}

namespace {

// For each destination index, the source indices it covers and their weights (summing to 65536).
struct Tap {
  // weights[k] belongs to source index first + k.
  int first;
  std::vector<uint32_t> weights;
};

// Needs 0 < to <= from. From 3 to 2 the step is 1.5: index 0 covers source 0 fully and half of 1,
// giving weights 43691 and 21845; index 1 starts at source 1 with 21845 and 43691.
std::vector<Tap> areaTaps(int from, int to) {
  std::vector<Tap> taps(static_cast<size_t>(to));
  const double step = double(from) / to;
  for (int j = 0; j < to; ++j) {
    const double start = j * step, end = (j + 1) * step;
    Tap& tap = taps[size_t(j)];
    tap.first = static_cast<int>(start);
    // A source pixel that begins exactly at `end` is left out: from 4 to 2, the first span ends at
    // 2.0 and its last index is 1. The min keeps a slightly high `end` inside the source.
    const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
    uint32_t total = 0;
    for (int i = tap.first; i <= last; ++i) {
      const double covered = std::min(end, i + 1.0) - std::max(start, double(i));
      const uint32_t w = static_cast<uint32_t>(std::lround(covered / step * 65536));
      tap.weights.push_back(w);
      total += w;
    }
    // Three equal parts round to 21845 each, 65535 in all, so the last becomes 21846. If the total
    // is over 65536, the unsigned subtraction wraps and the addition wraps back to the right
    // weight.
    tap.weights.back() += 65536 - total;  // rounding lands on the last tap
  }
  return taps;
}

}  // namespace

// An empty picture counts as not opaque, which also makes shrinkOpaqueTo refuse it.
bool Image::opaque() const {
  for (size_t i = 3; i < pixels_.size(); i += 4) {
    if (pixels_[i] != 255) return false;
  }
  return !pixels_.empty();
}

bool Image::shrinkOpaqueTo(int width, int height) {
  if (width <= 0 || height <= 0 || width > width_ || height > height_ || !opaque()) return false;
  if (width == width_ && height == height_) return true;
  const std::vector<Tap> across = areaTaps(width_, width), down = areaTaps(height_, height);
  // Each new row sums the source rows it covers, each first shrunk across into 16.16 fixed
  // point; only two such rows are kept (neighbouring new rows share at most one source row),
  // so the work needs little memory beside the picture itself.
  const size_t rowValues = size_t(width) * 3;
  // 32 bits are enough: weights sum to 65536, so a value is at most 255 * 65536 = 16711680. The
  // second weighting needs the 64 bits of `sum`.
  std::vector<uint32_t> across0(rowValues), across1(rowValues);
  std::vector<uint64_t> sum(rowValues);
  // -1 matches no source row, so the first lookups compute theirs.
  int rowIn0 = -1, rowIn1 = -1;
  auto shrunkRow = [&](int y) -> const uint32_t* {
    if (y == rowIn0) return across0.data();
    if (y == rowIn1) return across1.data();
    // The newest row moves to the second buffer and the older one is overwritten. From 3 rows to
    // 2, the new rows need 0, 1 and then 1, 2, so row 1 is computed once.
    across0.swap(across1);
    std::swap(rowIn0, rowIn1);
    rowIn0 = y;
    const uint8_t* src = pixels_.data() + size_t(y) * size_t(width_) * 4;
    for (int x = 0; x < width; ++x) {
      const Tap& tap = across[size_t(x)];
      uint64_t r = 0, g = 0, b = 0;
      for (size_t k = 0; k < tap.weights.size(); ++k) {
        const uint8_t* p = src + size_t(tap.first + int(k)) * 4;
        r += uint64_t(p[0]) * tap.weights[k];
        g += uint64_t(p[1]) * tap.weights[k];
        b += uint64_t(p[2]) * tap.weights[k];
      }
      uint32_t* out = across0.data() + size_t(x) * 3;
      out[0] = uint32_t(r), out[1] = uint32_t(g), out[2] = uint32_t(b);
    }
    return across0.data();
  };
  // A separate buffer, since source rows are still read from pixels_ while new ones are written.
  std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    const Tap& tap = down[size_t(y)];
    std::fill(sum.begin(), sum.end(), 0);
    for (size_t k = 0; k < tap.weights.size(); ++k) {
      const uint32_t* row = shrunkRow(tap.first + int(k));
      for (size_t i = 0; i < rowValues; ++i) sum[i] += uint64_t(row[i]) * tap.weights[k];
    }
    uint8_t* dst = out.data() + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < width; ++x) {
      // Two 16-bit weightings leave 32 fraction bits; adding half of 2^32 before the shift rounds
      // to nearest. Rows of 100 and 101 averaged evenly give 100.5, stored as 101, and the largest
      // sum still yields 255.
      for (int c = 0; c < 3; ++c)
        dst[size_t(x) * 4 + size_t(c)] = static_cast<uint8_t>((sum[size_t(x) * 3 + size_t(c)] + (1ull << 31)) >> 32);
      dst[size_t(x) * 4 + 3] = 255;
    }
  }
  pixels_ = std::move(out);
  width_ = width;
  height_ = height;
  return true;
}

}  // namespace engine
