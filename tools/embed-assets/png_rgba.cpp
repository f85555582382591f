/*
 * Decodes a PNG held in memory into raw 256x256 RGBA pixels, and encodes square RGBA pixels into a
 * PNG in memory, both through libpng with callbacks instead of files. Reader and Writer each carry
 * the byte source or sink together with an error buffer, and libpng is given them as both its io
 * pointer and its error pointer. On any libpng error, onError or onWriteError copies the message
 * into that buffer and long-jumps back to the setjmp in decode or encode, which frees the libpng
 * structs and returns false. The public functions turn that false into std::runtime_error carrying
 * the buffered message.
 */
#include "tools/embed-assets/png_rgba.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace lumetra::embed {

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  char error[256];
};

void readBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  // Compares count with the bytes left rather than computing pos + count, so the test cannot
  // overflow; pos only advances after passing it, so it never exceeds size.
  if (count > reader->size - reader->pos) png_error(png, "the file ends early");
  std::memcpy(out, reader->data + reader->pos, count);
  reader->pos += count;
}

void onError(png_structp png, png_const_charp message) {
  auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
  std::snprintf(reader->error, sizeof reader->error, "%s", message);
  // png_longjmp does not return, so control resumes at the setjmp in decode with a nonzero value.
  png_longjmp(png, 1);
}

// Warnings are dropped, so only errors stop decoding or encoding.
void onWarning(png_structp, png_const_charp) {}

// Only plain C data lives across setjmp here.
bool decode(Reader* reader, std::uint8_t* pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reader, onError, onWarning);
  if (png == nullptr) {
    std::snprintf(reader->error, sizeof reader->error, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp returns zero when first called; a later png_error lands back here with a nonzero value,
  // and both structs are freed before reporting failure.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, reader, readBytes);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  // Only this exact layout is accepted so rows can be copied as stored with no transforms; a
  // 128x128 or palette PNG gets the message below instead.
  if (width != kIconSize || height != kIconSize || depth != 8 || colourType != PNG_COLOR_TYPE_RGBA ||
      interlace != PNG_INTERLACE_NONE) {
    std::snprintf(reader->error, sizeof reader->error,
                  "expected a 256x256 8-bit RGBA PNG without interlacing, found %ux%u, "
                  "depth %d, colour type %d, interlace %d",
                  static_cast<unsigned>(width), static_cast<unsigned>(height), depth, colourType, interlace);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }

  png_bytep rows[kIconSize];
  // Each row pointer aims into the caller's buffer, 4 * 256 = 1024 bytes apart, so png_read_image
  // writes the pixels in place.
  for (int y = 0; y < kIconSize; ++y) rows[y] = pixels + std::size_t{4} * kIconSize * y;
  png_read_image(png, rows);
  // Reading on to the end chunk means a file truncated after its image data still fails through
  // readBytes.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct Writer {
  std::vector<std::uint8_t>* out;
  char error[256];
};

void writeBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* writer = static_cast<Writer*>(png_get_io_ptr(png));
  // Appends every chunk libpng emits, so out ends up holding the whole file.
  writer->out->insert(writer->out->end(), data, data + count);
}

// Bytes go straight into the vector, so there is nothing to flush.
void flushNothing(png_structp) {}

void onWriteError(png_structp png, png_const_charp message) {
  auto* writer = static_cast<Writer*>(png_get_error_ptr(png));
  std::snprintf(writer->error, sizeof writer->error, "%s", message);
  png_longjmp(png, 1);
}

bool encode(Writer* writer, const std::uint8_t* pixels, int size, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, writer, onWriteError, onWarning);
  if (png == nullptr) {
    std::snprintf(writer->error, sizeof writer->error, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, writer, writeBytes, flushNothing);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The caller's rows array must hold size pointers; the const_cast is needed only because
  // png_set_rows takes non-const pointers.
  for (int y = 0; y < size; ++y) rows[y] = const_cast<png_bytep>(pixels + std::size_t{4} * size * y);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encodeRgbaPng(std::span<const std::uint8_t> pixels, int size) {
  // For example, size 16 needs exactly 4 * 16 * 16 = 1024 bytes.
  if (size <= 0 || pixels.size() != std::size_t{4} * size * size) {
    throw std::runtime_error("cannot encode the icon: the pixels are not " + std::to_string(size) + " square");
  }
  std::vector<std::uint8_t> out;
  // The row pointers must live until png_write_png has run, so they are owned here across the
  // encode call.
  std::vector<png_bytep> rows(size);
  Writer writer{&out, {}};
  if (!encode(&writer, pixels.data(), size, rows.data())) {
    throw std::runtime_error(std::string("cannot encode the icon: ") + writer.error);
  }
  return out;
}

std::vector<std::uint8_t> decodeIconRgba(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> pixels(std::size_t{4} * kIconSize * kIconSize);
  Reader reader{file.data(), file.size(), 0, {}};
  if (!decode(&reader, pixels.data())) {
    throw std::runtime_error(std::string("cannot decode the icon: ") + reader.error);
  }
  return pixels;
}

}  // namespace lumetra::embed
