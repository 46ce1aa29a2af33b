// The Python module morvel, over libmorvel.so: the C interface's decoder and
// encoder handles with pictures as numpy arrays (height, width, 3) of uint8,
// red, green, blue, top row first, or for the encoder Y, U, V 4:2:2 planes; the readers of the recording files' records
// returning dicts; the mu-law conversions on numpy arrays. What the library
// refuses or cannot decode raises morvel.Error, whose text is the outcome's
// sentence; a picture decoded damaged (a band cut short, a full frame kept
// without its second field) warns with morvel.DamagedPictureWarning.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "libmorvel.h"
#include "morvel.h"

namespace py = pybind11;

namespace {

// Created once and kept for the life of the process.
py::handle error_type;
py::handle warning_type;

[[noreturn]] void raise_error(const std::string &text, morvel_status status, py::object outcome = py::none()) {
    py::object error = error_type(text);
    error.attr("status") = status;
    error.attr("outcome") = std::move(outcome);
    PyErr_SetObject(error_type.ptr(), error.ptr());
    throw py::error_already_set();
}

void check(morvel_status status) {
    if (status != MORVEL_OK) raise_error(morvel_status_text(status), status);
}

void warn(const std::string &text) {
    if (PyErr_WarnEx(warning_type.ptr(), text.c_str(), 2) != 0) throw py::error_already_set();
}

// The bytes of any contiguous buffer (bytes, bytearray, memoryview, array).
class Bytes {
  public:
    explicit Bytes(const py::object &object) {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    ~Bytes() { PyBuffer_Release(&view_); }
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;
    const uint8_t *data() const { return static_cast<const uint8_t *>(view_.buf); }
    size_t size() const { return static_cast<size_t>(view_.len); }

  private:
    Py_buffer view_{};
};

// ---- decoding

py::dict outcome_dict(const morvel_outcome &o) {
    char text[512];
    morvel_outcome_text(&o, text, sizeof text);
    py::list fields;
    for (int32_t k = 0; k < o.fields_read && k < 2; ++k) {
        py::dict f;
        f["code"] = o.fields[k].code;
        f["band_position"] = o.fields[k].band_position;
        f["truncated_band_position"] = o.fields[k].truncated_band_position;
        fields.append(f);
    }
    py::dict d;
    d["status"] = o.status;
    d["text"] = std::string(text);
    d["width"] = o.width;
    d["height"] = o.height;
    d["full_frame"] = o.full_frame != 0;
    d["fields"] = fields;
    d["bitmap_written"] = o.bitmap_written != 0;
    d["truncated"] = o.truncated != 0;
    return d;
}

// One byte of 8-bit colour from the 5 bits of a 16-bit pixel.
uint8_t widen5(uint32_t v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

// Rows of blue, green, red (16, 24 or 32 bits a pixel) into red, green, blue.
void to_rgb(const uint8_t *bitmap, uint32_t pixels, uint32_t depth, uint8_t *rgb) {
    for (uint32_t i = 0; i < pixels; ++i, rgb += 3) {
        if (depth == 16) {
            const uint32_t p = bitmap[2 * i] | static_cast<uint32_t>(bitmap[2 * i + 1]) << 8;
            rgb[0] = widen5((p >> 10) & 31);
            rgb[1] = widen5((p >> 5) & 31);
            rgb[2] = widen5(p & 31);
        } else {
            const uint8_t *q = bitmap + i * (depth / 8);
            rgb[0] = q[2];
            rgb[1] = q[1];
            rgb[2] = q[0];
        }
    }
}

class Decoder {
  public:
    Decoder() : handle_(morvel_decoder_create()) {
        if (handle_ == nullptr) throw std::bad_alloc();
    }
    ~Decoder() { morvel_decoder_destroy(handle_); }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    py::array_t<uint8_t> decode(const py::object &data, uint32_t type, uint32_t depth, std::optional<uint32_t> width,
                                std::optional<uint32_t> height, bool native_order, bool keep_partial) {
        if (width.has_value() != height.has_value()) throw py::value_error("give both width and height, or neither");
        morvel_decode_params params;
        morvel_decode_params_init(&params);
        params.type = type;
        params.width = width.value_or(0);
        params.height = height.value_or(0);
        params.depth = depth;
        params.word_order = native_order ? MORVEL_WORDS_NATIVE : MORVEL_WORDS_MSB_FIRST;
        morvel_picture_layout layout;
        check(morvel_decode_layout(&params, &layout));
        // Tight rows, converted to red, green, blue afterwards.
        params.stride = static_cast<size_t>(layout.width) * (depth / 8);
        check(morvel_decode_layout(&params, &layout));

        const Bytes bytes(data);
        std::vector<uint8_t> bitmap(layout.buffer_size);
        py::array_t<uint8_t> picture({static_cast<py::ssize_t>(layout.height), static_cast<py::ssize_t>(layout.width),
                                      py::ssize_t{3}});
        uint8_t *rgb = picture.mutable_data();
        morvel_outcome o;
        {
            py::gil_scoped_release unlocked;
            morvel_decode(handle_, bytes.data(), bytes.size(), &params, bitmap.data(), bitmap.size(), &o);
            if (o.bitmap_written) to_rgb(bitmap.data(), layout.width * layout.height, depth, rgb);
        }
        last_outcome_ = outcome_dict(o);
        const std::string text = last_outcome_["text"].cast<std::string>();
        const bool partial = o.status == MORVEL_SECOND_FIELD_MISSING || o.status == MORVEL_SECOND_FIELD_FAILED;
        if (o.status != MORVEL_OK && !(partial && keep_partial)) raise_error(text, o.status, last_outcome_);
        if (o.status != MORVEL_OK || o.truncated) warn(text);
        return picture;
    }

    py::object last_outcome() const { return last_outcome_; }

  private:
    morvel_decoder *handle_;
    py::object last_outcome_ = py::none();
};

// ---- encoding

// The picture's rows as the encoder takes them: pixels of three bytes, rows
// at any stride. Other layouts are copied into one.
struct RgbRows {
    py::array_t<uint8_t> array;
    const uint8_t *data;
    size_t stride;
    size_t size;
    uint32_t width, height;
};

RgbRows rgb_rows(const py::object &object) {
    if (!py::isinstance<py::array>(object)) throw py::type_error("the picture must be a numpy array (height, width, 3)");
    py::array any = py::reinterpret_borrow<py::array>(object);
    if (!any.dtype().is(py::dtype::of<uint8_t>())) throw py::type_error("the picture must be of dtype uint8");
    if (any.ndim() != 3 || any.shape(2) != 3) throw py::value_error("the picture must have the shape (height, width, 3)");
    RgbRows r;
    r.array = py::array_t<uint8_t>::ensure(any);
    if (r.array.strides(2) != 1 || r.array.strides(1) != 3 || r.array.strides(0) < 3 * r.array.shape(1))
        r.array = py::array_t<uint8_t, py::array::c_style>::ensure(any);
    r.data = r.array.data();
    r.width = static_cast<uint32_t>(r.array.shape(1));
    r.height = static_cast<uint32_t>(r.array.shape(0));
    r.stride = static_cast<size_t>(r.array.strides(0));
    r.size = r.height == 0 ? 0 : r.stride * (r.height - 1) + 3 * static_cast<size_t>(r.width);
    if (r.array.shape(0) != static_cast<py::ssize_t>(r.height) || r.array.shape(1) != static_cast<py::ssize_t>(r.width))
        throw py::value_error("the picture is too large");
    return r;
}

// Y, U and V planes (height, width) and (height, (width + 1) / 2) of uint8,
// or of uint16 with the bits their samples have, rows at any stride.
struct YuvPlanes {
    py::array arrays[3];
    morvel_yuv_planes planes{};
};

YuvPlanes yuv_planes(const py::sequence &sequence, std::optional<uint32_t> bits) {
    if (py::len(sequence) != 3)
        throw py::type_error("the picture must be a numpy array (height, width, 3) or planes (y, u, v)");
    YuvPlanes out;
    const py::object first = sequence[0];
    const bool wide = py::isinstance<py::array>(first) &&
                      py::reinterpret_borrow<py::array>(first).dtype().is(py::dtype::of<uint16_t>());
    out.planes.bits = bits.value_or(wide ? 0 : 8);
    if (wide && !bits) throw py::value_error("uint16 planes need bits=: how many bits their samples have (10 for yuv422p10)");
    if (!wide && out.planes.bits != 8) throw py::value_error("uint8 planes have 8 bits; bits= is for uint16 planes");
    const py::dtype dtype = wide ? py::dtype::of<uint16_t>() : py::dtype::of<uint8_t>();
    const char *names[3] = {"y", "u", "v"};
    for (int k = 0; k < 3; ++k) {
        const py::object plane = sequence[static_cast<size_t>(k)];
        if (!py::isinstance<py::array>(plane)) throw py::type_error("the planes (y, u, v) must be numpy arrays");
        py::array any = py::reinterpret_borrow<py::array>(plane);
        if (!any.dtype().is(dtype))
            throw py::type_error(std::string("the planes must all be of dtype ") + (wide ? "uint16" : "uint8"));
        if (any.ndim() != 2) throw py::value_error(std::string("the ") + names[k] + " plane must have two dimensions");
        // Rows of contiguous samples, at any stride.
        const py::ssize_t item = any.itemsize();
        if (any.strides(1) != item || any.strides(0) < item * any.shape(1))
            any = py::array::ensure(any, py::array::c_style);
        out.arrays[k] = any;
        out.planes.planes[k] = any.data();
        out.planes.strides[k] = static_cast<size_t>(any.strides(0));
        const size_t rows = static_cast<size_t>(any.shape(0));
        out.planes.sizes[k] = rows == 0 ? 0 : out.planes.strides[k] * (rows - 1) + static_cast<size_t>(item * any.shape(1));
    }
    const py::ssize_t height = out.arrays[0].shape(0), width = out.arrays[0].shape(1);
    for (int k = 1; k < 3; ++k)
        if (out.arrays[k].shape(0) != height || out.arrays[k].shape(1) != (width + 1) / 2)
            throw py::value_error(std::string("the ") + names[k] +
                                  " plane must have the shape (height, (width + 1) // 2) of the y plane's");
    if (height > 0xFFFF || width > 0xFFFF) throw py::value_error("the picture is too large");
    out.planes.width = static_cast<uint32_t>(width);
    out.planes.height = static_cast<uint32_t>(height);
    return out;
}

class Encoder {
  public:
    Encoder(std::optional<double> quality, std::optional<double> target_rate, bool native_order)
        : handle_(morvel_encoder_create()) {
        if (handle_ == nullptr) throw std::bad_alloc();
        if (quality && target_rate) {
            morvel_encoder_destroy(handle_);
            throw py::value_error("give a quality or a target rate, not both");
        }
        morvel_status status = MORVEL_OK;
        if (quality) status = morvel_encoder_set_quality(handle_, *quality);
        if (target_rate) status = morvel_encoder_set_target_rate(handle_, *target_rate);
        if (status == MORVEL_OK)
            status = morvel_encoder_set_word_order(handle_, native_order ? MORVEL_WORDS_NATIVE : MORVEL_WORDS_MSB_FIRST);
        if (status != MORVEL_OK) {
            morvel_encoder_destroy(handle_);
            check(status);
        }
    }
    ~Encoder() { morvel_encoder_destroy(handle_); }
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // An RGB array, or a sequence (y, u, v) of 4:2:2 planes.
    py::bytes encode(const py::object &picture, std::optional<uint32_t> bits) {
        const void *words = nullptr;
        size_t size = 0;
        morvel_status status;
        if (!py::isinstance<py::array>(picture) && py::isinstance<py::sequence>(picture)) {
            const YuvPlanes planes = yuv_planes(py::reinterpret_borrow<py::sequence>(picture), bits);
            py::gil_scoped_release unlocked;
            status = morvel_encode_planes(handle_, &planes.planes, &words, &size);
        } else {
            if (bits) throw py::value_error("bits= is for (y, u, v) planes of uint16");
            const RgbRows rows = rgb_rows(picture);
            py::gil_scoped_release unlocked;
            status = morvel_encode(handle_, rows.data, rows.size, rows.width, rows.height, rows.stride, &words, &size);
        }
        check(status);
        return py::bytes(static_cast<const char *>(words), size);
    }

  private:
    morvel_encoder *handle_;
};

// ---- recording-file records

// The bytes from offset on, at least `needed` of them.
const uint8_t *record_bytes(const Bytes &bytes, size_t offset, size_t needed, const char *what) {
    if (offset > bytes.size() || bytes.size() - offset < needed)
        throw py::value_error(std::string(what) + " at offset " + std::to_string(offset) + " needs " +
                              std::to_string(needed) + " bytes, there are " +
                              std::to_string(offset > bytes.size() ? 0 : bytes.size() - offset));
    return bytes.data() + offset;
}

// How many records of record_size: `count`, or every whole one to the end.
size_t record_count(const Bytes &bytes, size_t offset, std::optional<size_t> count, size_t record_size,
                    const char *what) {
    if (offset > bytes.size()) throw py::value_error("the offset lies past the end of the data");
    const size_t n = count.value_or((bytes.size() - offset) / record_size);
    if (n > INT32_MAX / record_size) throw py::value_error("too many records");
    record_bytes(bytes, offset, n * record_size, what);
    return n;
}

py::dict wavelet_header(const py::object &data, size_t offset) {
    const Bytes bytes(data);
    WaveletHeaderInfo info{};
    read_wavelet_header(record_bytes(bytes, offset, 20, "a stream header"), &info);
    py::dict d;
    d["marker_is_a"] = info.marker_is_a != 0;
    d["value_a"] = info.value_a;
    d["value_b"] = info.value_b;
    d["value_c"] = info.value_c;
    d["value_d"] = info.value_d;
    return d;
}

py::dict block_info(const py::object &data, size_t offset) {
    const Bytes bytes(data);
    const uint8_t *header = record_bytes(bytes, offset, 0, "a block header");
    morvel_block_extent extent;
    if (morvel_block_header_extent(header, bytes.size() - offset, &extent) != MORVEL_OK)
        record_bytes(bytes, offset, extent.length, "a block header");  // raises, naming the bytes it needs
    const int32_t form = extent.form;
    BlockInfo info{};
    read_block_info(header, &info);
    uint32_t offset_low[255], offset_high[255];
    uint8_t field_code[255], flag_byte[255];
    get_field_offsets(header, offset_low, field_code, offset_high, flag_byte);
    py::dict d;
    d["form"] = form;
    d["length"] = extent.length;
    d["version"] = header[13];
    d["word_0"] = info.word_0;
    d["word_1"] = info.word_1;
    d["word_2"] = info.word_2;
    d["mask_1"] = info.mask_1;
    d["mask_2"] = info.mask_2;
    d["mask_5"] = info.mask_5;
    // Masks 3, 4, 6 and 7 are read in forms 3 and 4 only.
    if (form >= 3) {
        d["mask_3"] = info.mask_3;
        d["mask_4"] = info.mask_4;
        d["mask_6"] = info.mask_6;
        d["mask_7"] = info.mask_7;
    }
    d["form_code"] = info.form_code;
    d["state_bits"] = info.state_bits;
    d["number_a"] = info.number_a;
    d["number_b"] = info.number_b;
    d["flag"] = info.flag;
    py::list fields;
    for (uint32_t i = 0; i < extent.entry_count; ++i) {
        py::dict f;
        f["offset_high"] = offset_high[i];
        f["offset_low"] = offset_low[i];
        f["field_code"] = field_code[i];
        f["flag_byte"] = flag_byte[i];
        fields.append(f);
    }
    d["fields"] = fields;
    return d;
}

py::list mini_headers(const py::object &data, uint32_t channel, std::optional<size_t> count, size_t offset) {
    const Bytes bytes(data);
    const size_t n = record_count(bytes, offset, count, 32, "block summary records");
    std::vector<MiniHeaderInfo> info(n);
    if (n != 0) read_mini_header(bytes.data() + offset, info.data(), static_cast<int32_t>(n), channel);
    // Every record is read in the form of the first one's version byte; form 2
    // (upper nibble 2) has no top bits.
    const bool top_bits = n != 0 && bytes.data()[offset + 13] >> 4 != 2;
    py::list records;
    for (const MiniHeaderInfo &m : info) {
        py::dict r;
        r["word_0"] = m.word_0;
        r["word_1"] = m.word_1;
        r["word_2"] = m.word_2;
        r["word_3"] = m.word_3;
        r["in_mask_1"] = m.in_mask_1 != 0;
        r["mask_flags"] = m.mask_flags;
        r["top_bits"] = top_bits ? py::object(py::int_(m.top_bits)) : py::object(py::none());
        records.append(r);
    }
    return records;
}

py::dict midi_headers(const py::object &data, std::optional<size_t> count, size_t offset) {
    const Bytes bytes(data);
    const size_t n = record_count(bytes, offset, count, 17, "index records");
    std::vector<MidiHeaderInfo> info(n);
    uint32_t highest = 0;
    const int32_t in_order =
        n != 0 ? read_midi_header(bytes.data() + offset, info.data(), static_cast<int32_t>(n), &highest) : 1;
    py::list records;
    for (const MidiHeaderInfo &m : info) {
        py::dict r;
        r["start"] = m.start;
        r["first_field"] = m.first_field;
        r["code"] = m.code;
        r["end"] = m.end;
        r["last_field"] = m.last_field;
        records.append(r);
    }
    py::dict d;
    d["in_order"] = in_order == 1;
    d["highest_field"] = highest;
    d["records"] = records;
    return d;
}

py::dict field_spans(const py::list &records, uint32_t max_spans) {
    if (max_spans == 0) throw py::value_error("max_spans must be at least 1");
    std::vector<MidiHeaderInfo> info;
    for (const py::handle &h : records) {
        const py::dict r = py::reinterpret_borrow<py::dict>(h);
        info.push_back({r["start"].cast<int32_t>(), r["first_field"].cast<uint32_t>(), r["code"].cast<uint32_t>(),
                        r["end"].cast<int32_t>(), r["last_field"].cast<uint32_t>()});
    }
    if (info.size() > INT32_MAX) throw py::value_error("too many records");
    std::vector<FieldSpan> spans(max_spans);
    uint32_t written = 0;
    const int32_t fitted =
        info.empty() ? 1
                     : get_mini_header(info.data(), spans.data(), static_cast<int32_t>(info.size()), &written,
                                       max_spans - 1);
    py::list list;
    for (uint32_t i = 0; i < written; ++i) {
        py::dict s;
        s["field_number"] = spans[i].field_number;
        s["start"] = spans[i].start;
        s["end"] = spans[i].end;
        s["code"] = spans[i].code;
        s["last"] = spans[i].last != 0;
        list.append(s);
    }
    py::dict d;
    d["fitted"] = fitted == 1;
    d["spans"] = list;
    return d;
}

// ---- mu-law audio

template <typename T>
py::array_t<T> flat_array(const py::object &object, const char *what) {
    if (!py::isinstance<py::array>(object)) {
        if (sizeof(T) == 1 && PyObject_CheckBuffer(object.ptr())) {
            const Bytes bytes(object);
            py::array_t<T> a(static_cast<py::ssize_t>(bytes.size()));
            if (bytes.size() != 0) std::memcpy(a.mutable_data(), bytes.data(), bytes.size());
            return a;
        }
        throw py::type_error(std::string(what) + " must be a numpy array");
    }
    py::array any = py::reinterpret_borrow<py::array>(object);
    if (!any.dtype().is(py::dtype::of<T>()))
        throw py::type_error(std::string(what) + " must be of dtype " + std::string(py::str(py::dtype::of<T>())));
    if (any.ndim() != 1) throw py::value_error(std::string(what) + " must be one-dimensional");
    return py::array_t<T, py::array::c_style>::ensure(any);
}

int32_t groups_of_four(py::ssize_t n) {
    if (n % 4 != 0) throw py::value_error("swapped codes come in groups of four");
    if (n / 4 > INT32_MAX) throw py::value_error("too many samples");
    return static_cast<int32_t>(n / 4);
}

py::array_t<int16_t> ulaw_to_linear(const py::object &codes, bool swapped) {
    const py::array_t<uint8_t> in = flat_array<uint8_t>(codes, "the codes");
    const py::ssize_t n = in.size();
    py::array_t<int16_t> out(n);
    if (swapped) {
        const int32_t groups = groups_of_four(n);
        if (groups) g711_ulaw2linear_swap_word(in.data(), out.mutable_data(), groups);
    } else {
        if (n > INT32_MAX) throw py::value_error("too many codes");
        if (n) g711_ulaw2linear(in.data(), out.mutable_data(), static_cast<int32_t>(n));
    }
    return out;
}

py::array_t<uint8_t> linear_to_ulaw(const py::object &samples, bool swapped) {
    const py::array_t<int16_t> in = flat_array<int16_t>(samples, "the samples");
    const py::ssize_t n = in.size();
    if (swapped) groups_of_four(n);
    // The library compresses in groups of four, reversed within each: the
    // samples in whole groups, and for the plain order each group turned back.
    const py::ssize_t padded = (n + 3) / 4 * 4;
    if (padded / 4 > INT32_MAX) throw py::value_error("too many samples");
    std::vector<int16_t> source(static_cast<size_t>(padded), 0);
    if (n) std::memcpy(source.data(), in.data(), static_cast<size_t>(n) * sizeof(int16_t));
    std::vector<uint8_t> codes(static_cast<size_t>(padded));
    if (padded) g711_linear2ulaw_swap_word(codes.data(), source.data(), static_cast<int32_t>(padded / 4));
    py::array_t<uint8_t> out(n);
    uint8_t *o = out.mutable_data();
    for (py::ssize_t i = 0; i < n; ++i) o[i] = codes[static_cast<size_t>(swapped ? i : i / 4 * 4 + 3 - i % 4)];
    return out;
}

}  // namespace

PYBIND11_MODULE(morvel, m) {
    m.doc() = "Decoder and encoder of wavelet-coded video fields, readers of the recording files' records and "
              "G.711 mu-law audio, over libmorvel.";
    m.attr("__version__") = morvel_version_string();

    error_type = py::handle(PyErr_NewExceptionWithDoc(
        "morvel.Error", "What libmorvel refused or could not decode; str() is the outcome's sentence, .status the "
                        "status and .outcome (for decodes) the whole outcome.",
        PyExc_Exception, nullptr));
    warning_type = py::handle(PyErr_NewExceptionWithDoc(
        "morvel.DamagedPictureWarning", "A picture was decoded damaged: a band's data was cut short, or a full "
                                        "frame was kept without its second field.",
        PyExc_UserWarning, nullptr));
    if (!error_type || !warning_type) throw py::error_already_set();
    m.attr("Error") = error_type;
    m.attr("DamagedPictureWarning") = warning_type;

    py::class_<Decoder>(m, "Decoder", "A decoder of its own: reuse it for many fields; one per thread.")
        .def(py::init<>())
        .def("decode", &Decoder::decode, py::arg("data"), py::arg("type") = 0, py::arg("depth") = 24,
             py::kw_only(), py::arg("width") = py::none(), py::arg("height") = py::none(),
             py::arg("native_order") = false, py::arg("keep_partial") = false,
             "Decodes the words of one picture (each most significant byte first, or in the machine's order with "
             "native_order) into an array (height, width, 3) of uint8, red, green, blue, top row first. The "
             "picture size is the type's (0: 720 x 576, 1: 360 x 288, ...) or width x height. depth 16 gives the "
             "5-bit colours widened to 8 bits.")
        .def_property_readonly("last_outcome", &Decoder::last_outcome,
                               "The outcome of the last decode, as a dict (status, text, fields, ...).");

    m.def(
        "decode",
        [](const py::object &data, uint32_t type, uint32_t depth, std::optional<uint32_t> width,
           std::optional<uint32_t> height, bool native_order, bool keep_partial) {
            Decoder decoder;
            return decoder.decode(data, type, depth, width, height, native_order, keep_partial);
        },
        py::arg("data"), py::arg("type") = 0, py::arg("depth") = 24, py::kw_only(), py::arg("width") = py::none(),
        py::arg("height") = py::none(), py::arg("native_order") = false, py::arg("keep_partial") = false,
        "Decodes one picture with a decoder of its own: see Decoder.decode.");

    py::class_<Encoder>(m, "Encoder", "An encoder for a sequence of pictures: at a quality, or at a target rate "
                                      "whose rate control learns from each picture.")
        .def(py::init<std::optional<double>, std::optional<double>, bool>(), py::kw_only(),
             py::arg("quality") = py::none(), py::arg("target_rate") = py::none(), py::arg("native_order") = false)
        .def("encode", &Encoder::encode, py::arg("picture"), py::kw_only(), py::arg("bits") = py::none(),
             "The field words of a picture: see morvel.encode.");

    m.def(
        "encode",
        [](const py::object &picture, std::optional<double> quality, std::optional<double> target_rate,
           bool native_order, std::optional<uint32_t> bits) {
            return Encoder(quality, target_rate, native_order).encode(picture, bits);
        },
        py::arg("picture"), py::kw_only(), py::arg("quality") = py::none(), py::arg("target_rate") = py::none(),
        py::arg("native_order") = false, py::arg("bits") = py::none(),
        "Encodes a picture into the words of a field file (each most significant byte first, unless "
        "native_order): at quality 0 to 100 (default 75) or at a target rate in bits per pixel. The picture is "
        "an array (height, width, 3) of uint8, red, green, blue, top row first, or a tuple (y, u, v) of 4:2:2 "
        "planes (height, width) and (height, (width + 1) // 2) of BT.601 studio-range samples, as ffmpeg's "
        "yuv422p holds them: uint8, or uint16 with bits= (10 for yuv422p10: luma 64 to 940), each sample "
        "standing for sample / 2 ** (bits - 8) on the 8-bit scale.");

    m.def("read_wavelet_header", &wavelet_header, py::arg("data"), py::arg("offset") = 0,
          "The 20-byte stream header at offset, as read_wavelet_header reads it.");
    m.def("read_block_info", &block_info, py::arg("data"), py::arg("offset") = 0,
          "The block header at offset: its form, length, fields (read_block_info) and field entries "
          "(get_field_offsets).");
    m.def("read_mini_header", &mini_headers, py::arg("data"), py::arg("channel") = 0, py::arg("count") = py::none(),
          py::arg("offset") = 0,
          "32-byte block summaries for one channel (read_mini_header): count records, or every whole one.");
    m.def("read_midi_header", &midi_headers, py::arg("data"), py::arg("count") = py::none(), py::arg("offset") = 0,
          "17-byte index records (read_midi_header): in_order, highest_field and the records.");
    m.def("get_mini_header", &field_spans, py::arg("records"), py::arg("max_spans") = 1000000,
          "The position range of every field of the index records (get_mini_header), at most max_spans.");

    m.def("ulaw_to_linear", &ulaw_to_linear, py::arg("codes"), py::arg("swapped") = false,
          "Mu-law codes (uint8 array or bytes) to 16-bit samples; swapped: in groups of four, reversed within "
          "each (four codes packed into a word most significant byte first).");
    m.def("linear_to_ulaw", &linear_to_ulaw, py::arg("samples"), py::arg("swapped") = false,
          "16-bit samples (int16 array) to mu-law codes (uint8 array); swapped as for ulaw_to_linear.");
}
