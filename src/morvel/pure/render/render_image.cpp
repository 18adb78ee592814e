// Whether the bytes a service answered with are a whole image: each format
// decoded to its end by its own library (libpng, libjpeg, libwebp), one row at
// a time, so that an image of the largest accepted size never needs its whole
// pixel buffer in memory.
#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include "morvel/pure/render/render.h"
#include "util/format.h"

namespace morvel::render {

namespace {

// ------------------------------------------------------------ PNG

struct PngSource {
    std::string_view bytes;
    std::size_t at = 0;
    char message[200] = {0};
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->bytes.size() - src->at) png_error(png, "the image data ends early");
    std::memcpy(out, src->bytes.data() + src->at, n);
    src->at += n;
}

void png_fail(png_structp png, png_const_charp message) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof src->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

// "" when the PNG decodes to its end; else the library's reason. Nothing here
// owns memory across the jump but libpng's own structures and `row`, which is
// sized before the jump point can be reached from a row read.
std::string check_png(std::string_view bytes) {
    PngSource src{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, png_fail, png_quiet);
    if (!png) return "the PNG reader could not start";
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "the PNG reader could not start";
    }
    std::vector<png_byte> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::string("the API answered with a damaged PNG (") + src.message + ")";
    }
    png_set_read_fn(png, &src, png_read_bytes);
    png_set_user_limits(png, MAX_DECODE_SIDE, MAX_DECODE_SIDE);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

// ------------------------------------------------------------ JPEG

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {0};
};

void jpeg_fail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// A warning (a stream that ends early, a damaged segment) is a damaged
// image too: the library would fill in the missing pixels.
void jpeg_note(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (err->mgr.num_warnings++ == 0) (*cinfo->err->format_message)(cinfo, err->message);
}

std::string check_jpeg(std::string_view bytes) {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_note;
    std::vector<JSAMPLE> row;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return std::string("the API answered with a damaged JPEG (") + err.message + ")";
    }
    jpeg_create_decompress(&cinfo);
    // A progressive image keeps its coefficients whole: refused past this.
    cinfo.mem->max_memory_to_use = 256L << 20;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width > MAX_DECODE_SIDE || cinfo.image_height > MAX_DECODE_SIDE) {
        jpeg_destroy_decompress(&cinfo);
        return "the API answered with a JPEG larger than " + std::to_string(MAX_DECODE_SIDE) + " pixels a side";
    }
    jpeg_start_decompress(&cinfo);
    row.resize(static_cast<std::size_t>(cinfo.output_width) * static_cast<std::size_t>(cinfo.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    const bool warned = err.mgr.num_warnings > 0;
    jpeg_destroy_decompress(&cinfo);
    if (warned) return std::string("the API answered with a damaged JPEG (") + err.message + ")";
    return {};
}

// ------------------------------------------------------------ WebP

// Decoded whole, but into a small scaled picture: the library still reads
// every part of the bitstream.
std::string check_webp(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return "the WebP reader could not start";
    if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK) return "the API answered with a damaged WebP (no readable header)";
    const int w = config.input.width, h = config.input.height;
    if (w <= 0 || h <= 0 || w > static_cast<int>(MAX_DECODE_SIDE) || h > static_cast<int>(MAX_DECODE_SIDE))
        return "the API answered with a WebP larger than " + std::to_string(MAX_DECODE_SIDE) + " pixels a side";
    config.options.use_scaling = 1;
    config.options.scaled_width = std::max(1, w / 16);
    config.options.scaled_height = std::max(1, h / 16);
    config.output.colorspace = MODE_RGBA;
    const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return util::format("the API answered with a damaged WebP (decoder status %d)", static_cast<int>(status));
    return {};
}

}  // namespace

std::string image_problem(std::string_view bytes) {
    if (bytes.empty()) return "the API answered with an empty image";
    const std::string ext = image_extension(bytes);
    if (ext.empty())
        return util::format("the API answered with data that is no PNG, JPEG or WebP image (%d bytes)", bytes.size());
    const std::optional<Dims> dims = dims_from_bytes(bytes.substr(0, HEADER_WINDOW));
    if (!dims) return "the API answered with an image whose size cannot be read (" + ext.substr(1) + ", " +
                      std::to_string(bytes.size()) + " bytes)";
    if (dims->first > MAX_DECODE_SIDE || dims->second > MAX_DECODE_SIDE)
        return util::format("the API answered with an image of %d x %d pixels, more than %d a side", dims->first,
                            dims->second, MAX_DECODE_SIDE);
    return ext == ".png" ? check_png(bytes) : ext == ".jpg" ? check_jpeg(bytes) : check_webp(bytes);
}

}  // namespace morvel::render
