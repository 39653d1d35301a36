#pragma once
// Decoded pictures: RGBA8, straight alpha, rows top to bottom.
// Decodes PNG and JPEG from bytes (the format recognised from the data, never from a name) and
// refuses corrupt data and pictures over 8192 pixels a side or over 256 MiB decoded, with one
// log line under the tag "image". Saves PNG or JPEG chosen by the file name's extension.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Image {
 public:
  static constexpr int kMaxSide = 8192;
  static constexpr size_t kMaxDecodedBytes = size_t{256} << 20;
  // The most a picture file may hold, checked before it is read. The largest of the game's own
  // (a background) is 355 KiB and the more-games button, saved at up to 1024 pixels a side,
  // stays near 3 MiB: 8 MiB leaves a wide margin over both.
  static constexpr size_t kMaxFileBytes = size_t{8} << 20;

  // False (and the image left empty) for unknown formats, corrupt data or oversize pictures;
  // `maxSide` lowers the side limit for a caller that has no use for a larger picture (checked
  // on the header, before the pixels are allocated). `name` only labels the log line.
  bool initWithBytes(std::span<const uint8_t> bytes, const std::string& name = "<memory>", int maxSide = kMaxSide);
  // Reads the file and decodes it; false with one log line naming the file, among them a file
  // over `maxFileBytes`, which is refused unread.
  bool initWithFile(const std::string& path, size_t maxFileBytes = kMaxFileBytes);
  // Takes pixels as they are; width * height * 4 bytes.
  bool initWithPixels(int width, int height, std::vector<uint8_t> rgba);

  // By extension: ".png" or ".jpg"/".jpeg" (case-insensitive). withAlpha false drops the alpha
  // channel (PNG becomes RGB; JPEG never has one). Writes through a temporary file and renames,
  // so a failed save leaves an existing file untouched. False with one log line on failure.
  bool saveToFile(const std::string& path, bool withAlpha = true) const;

  // Whether every pixel is opaque.
  bool opaque() const;
  // Makes the picture smaller by averaging the area each new pixel covers. Only for opaque
  // pictures (the average then needs no weighting by alpha) and never larger than it is;
  // false, changing nothing, otherwise.
  bool shrinkOpaqueTo(int width, int height);

  bool empty() const { return pixels_.empty(); }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  std::vector<uint8_t>& pixels() { return pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace engine
