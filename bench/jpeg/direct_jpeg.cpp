// A JPEG library called directly, the way a C++ program would: compress a
// grey image into a growing memory buffer, decompress a stream into a new
// buffer. Built once per library (ZV_BENCH_LIB: 1 gdcmjpeg 8-bit, 2 gdcmjpeg
// 12-bit, 3 libjpeg-turbo): their headers share include guards.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "direct_jpeg.h"

extern "C" {
#if ZV_BENCH_LIB == 1
#include <gdcm-3.0/gdcmjpeg/8/jpeglib.h>
#define ZV_DIRECT_NS gdcm8
#elif ZV_BENCH_LIB == 2
#include <gdcm-3.0/gdcmjpeg/12/jpeglib.h>
#define ZV_DIRECT_NS gdcm12
#else
#include <jpeglib.h>
#define ZV_DIRECT_NS turbo8
#endif
}

namespace zv::bench::ZV_DIRECT_NS {
namespace {

static_assert(sizeof(JSAMPLE) == sizeof(Sample), "sample sizes");

struct ErrorExit {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorExit*>(cinfo->err)->jump, 1); }
void quiet(j_common_ptr) {}

struct Destination {
    jpeg_destination_mgr pub;
    Stream* out;
};

void initDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->out->size = 0;
    d->pub.next_output_byte = d->out->bytes.get();
    d->pub.free_in_buffer = d->out->capacity;
}

boolean emptyBuffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    const std::size_t used = d->out->capacity;
    d->out->size = used;
    d->out->reserve(used * 2);
    d->pub.next_output_byte = d->out->bytes.get() + used;
    d->pub.free_in_buffer = d->out->capacity - used;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->out->size = d->out->capacity - d->pub.free_in_buffer;
}

void initSource(j_decompress_ptr) {}
boolean fillInput(j_decompress_ptr cinfo) {
    static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
    cinfo->src->next_input_byte = eoi;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}
void skipInput(j_decompress_ptr cinfo, long n) {
    const auto skip = static_cast<std::size_t>(n) < cinfo->src->bytes_in_buffer ? static_cast<std::size_t>(n)
                                                                                : cinfo->src->bytes_in_buffer;
    cinfo->src->next_input_byte += skip;
    cinfo->src->bytes_in_buffer -= skip;
}
void termSource(j_decompress_ptr) {}

bool runCompress(jpeg_compress_struct& cinfo, ErrorExit& err, Destination& dest, const Sample* image, int width,
                 int height, int quality) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(image + std::size_t(cinfo.next_scanline) * std::size_t(width));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool runDecompress(jpeg_decompress_struct& cinfo, ErrorExit& err, jpeg_source_mgr& src, const unsigned char* stream,
                   std::size_t length, std::unique_ptr<Sample[]>& image) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    src.init_source = initSource;
    src.fill_input_buffer = fillInput;
    src.skip_input_data = skipInput;
    src.resync_to_restart = jpeg_resync_to_restart;
    src.term_source = termSource;
    src.next_input_byte = stream;
    src.bytes_in_buffer = length;
    cinfo.src = &src;
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const std::size_t rowLength = std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components);
    image.reset(new Sample[rowLength * cinfo.output_height]);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.get() + std::size_t(cinfo.output_scanline) * rowLength;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

bool compress(const Sample* image, int width, int height, int quality, Stream& out) {
    out.reserve(std::size_t(width) * std::size_t(height) * 2);  // as the bridge's first chunk
    jpeg_compress_struct cinfo{};
    ErrorExit err{};
    Destination dest{};
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyBuffer;
    dest.pub.term_destination = termDestination;
    dest.out = &out;
    return runCompress(cinfo, err, dest, image, width, height, quality);
}

bool decompress(const unsigned char* stream, std::size_t length, std::unique_ptr<Sample[]>& image) {
    jpeg_decompress_struct cinfo{};
    ErrorExit err{};
    jpeg_source_mgr src{};
    return runDecompress(cinfo, err, src, stream, length, image);
}

}  // namespace zv::bench::ZV_DIRECT_NS
