// The extension module morvel._morvel, over the C interface of libmorvel and
// the layer below it that the morvel tool shares (api/: the records' fields,
// pixels as red, green, blue), linked in statically so that an installed
// package stands alone: the decoder and encoder handles with pictures as
// numpy arrays (height, width, 3) of uint8, red, green, blue, top row first,
// or as Y, U, V planes; the readers of the recording files' records
// returning dicts; the mu-law conversions on numpy arrays. What the library
// refuses or cannot decode raises morvel.Error, whose text is the outcome's
// sentence; a picture decoded damaged (a band cut short, a full frame kept
// without its second field) warns with morvel.DamagedPictureWarning. An
// argument outside its range raises ValueError, one of the wrong kind
// TypeError, each naming the argument.
//
// Every docstring begins with its signature in the form inspect.signature
// reads ("name(data, /, type=0, *, width=None)\n--\n\n"), and
// python/morvel/_morvel.pyi gives the types; the tests hold the three to
// the same parameters.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "api/pixels.h"
#include "api/records.h"
#include "libmorvel.h"
#include "morvel.h"

namespace py = pybind11;

namespace {

// Created once and kept for the life of the process.
py::handle error_type;
// Like error_type, a plain handle without a reference count of its own: the reference from
// PyErr_NewExceptionWithDoc is kept and not given back, so no destructor touches Python after the
// interpreter has ended. Both are null until the module's init function has set them.
py::handle warning_type;

// Calls the exception type to get an instance, hangs status and outcome on it, makes that instance
// the pending Python error and throws error_already_set, which picks the pending error up. Setting
// the instance rather than the type with a text is what lets the two attributes reach the caller.
// The outcome stays None for failures outside a decode.
[[noreturn]] void raise_error(const std::string &text, morvel_status status, py::object outcome = py::none()) {
    py::object error = error_type(text);
    error.attr("status") = status;
    error.attr("outcome") = std::move(outcome);
    PyErr_SetObject(error_type.ptr(), error.ptr());
    throw py::error_already_set();
}

// For library calls that give a bare status: the text is the status's own sentence, and the
// exception's outcome is None. Decodes go through report instead, which has a whole outcome to
// pass on.
void check(morvel_status status) {
    if (status != MORVEL_OK) raise_error(morvel_status_text(status), status);
}

// A C function has no frame of its own: stack level 1 is the line that
// called it.
void warn(const std::string &text) {
    // PyErr_WarnEx returns nonzero when the caller's warning filters turn the warning into an
    // exception. That error is then pending and has to be thrown on; returning normally with it
    // set would break the next Python call.
    if (PyErr_WarnEx(warning_type.ptr(), text.c_str(), 1) != 0) throw py::error_already_set();
}

// The type's name as C knows it, for error messages: "list" for a built-in, "numpy.ndarray" with
// its module for an extension type.
std::string type_name(const py::handle &value) {
    return Py_TYPE(value.ptr())->tp_name;
}

// ---- arguments, each checked against its range by name

// A whole number (an int, or anything with __index__ such as numpy's
// integers; not a bool) from min to max.
int64_t whole_argument(const py::handle &value, const char *name, int64_t min, int64_t max) {
    // bool is a subclass of int and has __index__, so without the first test True would pass as 1.
    // A float has no __index__ and is refused here, even 24.0.
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be an int, not " + type_name(value));
    int overflow = 0;
    // PyNumber_Index returns a new reference, which steal takes over, so the int is released on
    // each way out, the throws included.
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    // A value beyond 64 bits sets overflow instead of raising, so 2**70 ends in the ValueError
    // below that names the argument and its range, not in a bare OverflowError.
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // -1 is both a valid value and the error mark; only a pending error tells them apart.
    if (overflow == 0 && v == -1 && PyErr_Occurred()) throw py::error_already_set();
    // The overflow test has to stand beside the range tests: on overflow v is -1, which could lie
    // inside the range asked for.
    if (overflow != 0 || v < min || v > max)
        throw py::value_error(std::string(name) + " must be from " + std::to_string(min) + " to " +
                              std::to_string(max) + ", not " + py::str(value).cast<std::string>());
    return v;
}

// None means "not given" and comes back as nullopt, so that callers can tell it from a 0 that was
// passed, as record_count must for count=0.
std::optional<int64_t> optional_whole_argument(const py::handle &value, const char *name, int64_t min, int64_t max) {
    if (value.is_none()) return std::nullopt;
    return whole_argument(value, name, min, max);
}

// A finite real number from min to max; above min only when min_open.
double real_argument(const py::handle &value, const char *name, double min, double max, bool min_open,
                     const char *range) {
    // PyNumber_Check lets in numpy's floats and other numeric types that are neither float nor
    // int; a str fails all three tests. Bools are refused first, since they would count as 0 or 1.
    if (PyBool_Check(value.ptr()) || !(PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()) ||
                                       PyNumber_Check(value.ptr())))
        throw py::type_error(std::string(name) + " must be a number, not " + type_name(value));
    const double v = PyFloat_AsDouble(value.ptr());
    // As with whole numbers, -1.0 alone does not mean failure; a pending error must go with it.
    if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    // isfinite is needed for NaN, which compares false with both bounds and would pass them. With
    // min_open the lower bound itself is refused: a target rate of 0 raises, while a quality of 0
    // is accepted.
    if (!std::isfinite(v) || v < min || v > max || (min_open && v == min))
        throw py::value_error(std::string(name) + " must be " + range + ", not " + py::str(value).cast<std::string>());
    return v;
}

// The bytes of any contiguous buffer (bytes, bytearray, memoryview, array).
class Bytes {
  public:
    // Holds the object's buffer from construction to destruction, so data() stays valid for as
    // long as the Bytes lives, also while the GIL is released. A bytearray, for one, cannot be
    // resized while its buffer is held. If the constructor throws, the destructor does not run, so
    // a view that was not obtained is not released.
    Bytes(const py::object &object, const char *name) {
        if (!PyObject_CheckBuffer(object.ptr()))
            throw py::type_error(std::string(name) + " must be a bytes-like object (bytes, bytearray, memoryview, a "
                                 "numpy array), not " + type_name(object));
        // PyBUF_SIMPLE asks for one contiguous run of plain bytes, with no regard to the element
        // type. An exporter that cannot give that, such as a numpy array with a step, sets its own
        // error, which is passed on.
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    // Must run with the GIL held. The functions that release the GIL do so in a scope that ends
    // before their Bytes is destroyed.
    ~Bytes() { PyBuffer_Release(&view_); }
    // A copy would release the same view a second time.
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;
    const uint8_t *data() const { return static_cast<const uint8_t *>(view_.buf); }
    // The length in bytes, not elements: an array of 10 uint16 values has size 20.
    size_t size() const { return static_cast<size_t>(view_.len); }

  private:
    Py_buffer view_{};
};

// ---- decoding

py::dict outcome_dict(const morvel_outcome &o) {
    // The outcome's sentence is written into this local buffer, whose size is passed along, and
    // copied into a Python string below.
    char text[512];
    morvel_outcome_text(&o, text, sizeof text);
    py::list fields;
    // fields_read says how many entries hold something; the second limit keeps the index within
    // the first two, whatever the count says.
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
    // The library's flags are numbers; comparing them with 0 gives Python True or False instead of
    // an int.
    d["full_frame"] = o.full_frame != 0;
    d["fields"] = fields;
    d["bitmap_written"] = o.bitmap_written != 0;
    d["truncated"] = o.truncated != 0;
    return d;
}

// Owns one library handle and reuses it for each decode. The handle is used with the GIL released,
// so Python's lock does not keep two threads apart here: one Decoder must not decode in two
// threads at once. The outcome of the latest decode is kept beside the handle for last_outcome.
class Decoder {
  public:
    Decoder() : handle_(morvel_decoder_create()) {
        if (handle_ == nullptr) throw std::bad_alloc();
    }
    ~Decoder() { morvel_decoder_destroy(handle_); }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Checks the arguments, sizes the output through the library, decodes with the GIL released
    // and leaves it to report to raise or warn. An argument that is refused throws before report
    // is reached, so last_outcome then still shows the decode before.
    py::object decode(const py::object &data, const py::object &type, const py::object &depth,
                      const py::object &width, const py::object &height, bool native_order, bool keep_partial,
                      bool planes, const py::object &bits_object) {
        morvel_decode_params params;
        // Gives the members that are not set below their defaults, so it has to come before the
        // assignments.
        morvel_decode_params_init(&params);
        params.type = static_cast<uint32_t>(whole_argument(type, "type", 0, 255));
        params.depth = static_cast<uint32_t>(whole_argument(depth, "depth", 16, 32));
        // The range test let through the numbers between, such as 20; just the three real depths
        // go on.
        if (params.depth != 16 && params.depth != 24 && params.depth != 32)
            throw py::value_error("depth must be 16, 24 or 32, not " + std::to_string(params.depth));
        const std::optional<int64_t> w = optional_whole_argument(width, "width", MORVEL_MIN_SIDE, MORVEL_MAX_WIDTH);
        const std::optional<int64_t> h = optional_whole_argument(height, "height", MORVEL_MIN_SIDE, MORVEL_MAX_HEIGHT);
        // Without a given size both members become 0, which leaves the size to the type. A caller
        // cannot pass 0 for this, because the range checks above start at MORVEL_MIN_SIDE; one
        // side alone would leave the size half defined and is refused.
        if (w.has_value() != h.has_value()) throw py::value_error("give both width and height, or neither");
        params.width = static_cast<uint32_t>(w.value_or(0));
        params.height = static_cast<uint32_t>(h.value_or(0));
        params.word_order = native_order ? MORVEL_WORDS_NATIVE : MORVEL_WORDS_MSB_FIRST;
        // Checked even when planes is false, so a wrong bits raises in either mode.
        const auto bits = static_cast<uint32_t>(whole_argument(bits_object, "bits", 8, 16));
        // The sample type follows from bits: 8 gives uint8 arrays, 9 to 16 give uint16. This path
        // leaves before the stride and the bitmap are worked out, as it needs neither.
        if (planes) return bits == 8 ? decode_planes<uint8_t>(data, params, bits, keep_partial)
                                     : decode_planes<uint16_t>(data, params, bits, keep_partial);
        morvel_picture_layout layout;
        // The first call finds the picture's width, which the stride needs: a picture 7 pixels
        // wide at depth 24 gets rows of 7 * 3 = 21 bytes, with no padding to a multiple of 4.
        check(morvel_decode_layout(&params, &layout));
        // Tight rows, converted to red, green, blue afterwards as one row of
        // all the picture's pixels.
        params.stride = static_cast<size_t>(layout.width) * (params.depth / 8);
        // Asked again now that the stride is set, so that buffer_size is the one for tight rows.
        // Padding left between rows would be taken for pixels by the conversion below, which runs
        // over width * height pixels in one go.
        check(morvel_decode_layout(&params, &layout));

        const Bytes bytes(data, "data");
        std::vector<uint8_t> bitmap(layout.buffer_size);
        py::array_t<uint8_t> picture({static_cast<py::ssize_t>(layout.height), static_cast<py::ssize_t>(layout.width),
                                      py::ssize_t{3}});
        // The pointer is fetched while the GIL is still held. Inside the unlocked block no Python
        // object may be touched, only raw memory that bytes, bitmap and picture keep alive.
        uint8_t *rgb = picture.mutable_data();
        morvel_outcome o;
        {
            py::gil_scoped_release unlocked;
            // The decode's result is read from o alone. The conversion to red, green, blue runs
            // just when the library says it wrote the bitmap; otherwise the new array keeps its
            // undefined contents.
            morvel_decode(handle_, bytes.data(), bytes.size(), &params, bitmap.data(), bitmap.size(), &o);
            if (o.bitmap_written)
                morvel::api::bitmap_row_to_rgb(bitmap.data(), layout.width * layout.height, params.depth, rgb);
        }
        // Runs after the GIL has been taken back, since it builds Python objects, and before the
        // return, so that a failed decode throws and its array is dropped.
        report(o, keep_partial);
        return picture;
    }

    // None until a decode has reached report. After a decode that raised morvel.Error it still
    // gives that decode's outcome.
    py::object last_outcome() const { return last_outcome_; }

  private:
    // Y (height, width), U and V (height, (width + 1) / 2), of uint8 for 8
    // bits, uint16 for 9 to 16.
    template <typename Sample>
    py::object decode_planes(const py::object &data, const morvel_decode_params &params, uint32_t bits,
                             bool keep_partial) {
        // Only the width and height are taken from this layout. The depth is changed in a copy, so
        // morvel_decode_planes gets the params as decode set them up.
        morvel_decode_params size_only = params;
        size_only.depth = 24;
        morvel_picture_layout layout;
        check(morvel_decode_layout(&size_only, &layout));
        morvel_planes p;
        // Fills p for this size and these bits. The pointers are set afterwards, straight into the
        // numpy arrays, so the samples need no copy after decoding.
        check(morvel_planes_layout(layout.width, layout.height, bits, &p));
        const auto rows = static_cast<py::ssize_t>(layout.height);
        py::array_t<Sample> y({rows, static_cast<py::ssize_t>(layout.width)});
        // The chroma width is rounded up, so that an odd last column still has its sample: a width
        // of 721 gives 361.
        py::array_t<Sample> u({rows, static_cast<py::ssize_t>((layout.width + 1) / 2)});
        py::array_t<Sample> v({rows, static_cast<py::ssize_t>((layout.width + 1) / 2)});
        p.y = y.mutable_data();
        p.u = u.mutable_data();
        p.v = v.mutable_data();
        const Bytes bytes(data, "data");
        morvel_outcome o;
        {
            py::gil_scoped_release unlocked;
            morvel_decode_planes(handle_, bytes.data(), bytes.size(), &params, &p, &o);
        }
        report(o, keep_partial);
        return py::make_tuple(y, u, v);
    }

    // Raises for what was not decoded (a partial frame unless kept), warns
    // for a damaged picture.
    void report(const morvel_outcome &o, bool keep_partial) {
        // Stored before anything can throw, so that last_outcome is up to date after an exception
        // too. The exception's outcome attribute is this same dict, not a copy.
        last_outcome_ = outcome_dict(o);
        const std::string text = last_outcome_["text"].cast<std::string>();
        // The two outcomes in which one field of a full frame is usable. With keep_partial they go
        // on to the warning; without it they raise like any other failure.
        const bool partial = o.status == MORVEL_SECOND_FIELD_MISSING || o.status == MORVEL_SECOND_FIELD_FAILED;
        if (o.status != MORVEL_OK && !(partial && keep_partial)) raise_error(text, o.status, last_outcome_);
        // Reached with a kept partial frame or with status OK. An OK picture warns just when
        // truncated is set; the picture is still returned, unless the caller's filters make the
        // warning an exception.
        if (o.status != MORVEL_OK || o.truncated) warn(text);
    }

    morvel_decoder *handle_;
    py::object last_outcome_ = py::none();
};

// ---- encoding

// A side of an array as the encoder takes it: one too long for any picture
// stays too long.
uint32_t side(py::ssize_t length) {
    // A plain cast would wrap: a length of 4294968016 would become 720, a width the encoder
    // accepts. Held at UINT32_MAX it is refused as too large.
    return length > static_cast<py::ssize_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(length);
}

// The picture's size, for the error of a size that the encoder refuses.
std::string size_text(const py::array &array) {
    // Width first, although numpy's shape has the height first: an array of shape (576, 720, 3)
    // gives "720 x 576". Of planes it is given the y plane.
    return std::to_string(array.shape(1)) + " x " + std::to_string(array.shape(0));
}

// The picture's rows as the encoder takes them: pixels of three bytes, rows
// at any stride. Other layouts are copied into one.
struct RgbRows {
    // Holds the reference that keeps data valid. data points into this array, which may be the
    // caller's own or a copy, so the struct has to live until the encoder has returned.
    py::array_t<uint8_t> array;
    const uint8_t *data;
    size_t stride;
    size_t size;
    uint32_t width, height;
};

// Checks kind, dtype and shape in that order, then uses the caller's memory directly where the
// encoder can walk it and a packed copy where it cannot.
RgbRows rgb_rows(const py::object &object) {
    if (!py::isinstance<py::array>(object))
        throw py::type_error("picture must be a numpy array (height, width, 3) of uint8, not " + type_name(object));
    py::array any = py::reinterpret_borrow<py::array>(object);
    // Tested before ensure is called, because ensure would convert another dtype without a word:
    // float pixels from 0 to 1 would become nearly all zeros.
    if (!any.dtype().is(py::dtype::of<uint8_t>()))
        throw py::type_error("picture must be of dtype uint8, not " + py::str(any.dtype()).cast<std::string>());
    // The number of dimensions comes first, since asking for shape(2) of an array with fewer would
    // itself raise.
    if (any.ndim() != 3 || any.shape(2) != 3) {
        std::string shape;
        for (py::ssize_t k = 0; k < any.ndim(); ++k) shape += (k ? ", " : "") + std::to_string(any.shape(k));
        throw py::value_error("picture must have the shape (height, width, 3), not (" + shape + ")");
    }
    RgbRows r;
    r.array = py::array_t<uint8_t>::ensure(any);
    // The encoder needs packed pixels and rows that run forward without overlapping. A crop such
    // as a[:, 10:20] meets this and is used in place with its wide stride. a[::-1] has a negative
    // row stride, a[:, ::2] has pixels 6 bytes apart and a[..., ::-1] has its colours backwards;
    // these are copied into a packed array.
    if (r.array.strides(2) != 1 || r.array.strides(1) != 3 || r.array.strides(0) < 3 * r.array.shape(1))
        r.array = py::array_t<uint8_t, py::array::c_style>::ensure(any);
    r.data = r.array.data();
    r.width = side(r.array.shape(1));
    r.height = side(r.array.shape(0));
    r.stride = static_cast<size_t>(r.array.strides(0));
    // The last row counts only up to its last pixel, because a crop may end where the memory of
    // its base ends. For 720 x 576 with a stride of 2400 that is 2400 * 575 + 2160 = 1382160
    // bytes. A height of 0 is set apart, as height - 1 would wrap.
    r.size = r.height == 0 ? 0 : r.stride * (r.height - 1) + 3 * static_cast<size_t>(r.width);
    return r;
}

// Y, U and V planes (height, width) and (height, (width + 1) // 2), given as
// a sequence of three, all of
// uint8 or all of uint16 with the bits their samples have, rows at any
// stride. Other layouts are copied into one.
struct YuvPlanes {
    // These references keep the memory behind the pointers in planes alive. The pointers lead to
    // numpy's data and not into this struct, so returning or moving it leaves them valid.
    py::array arrays[3];
    morvel_planes planes{};
    uint32_t width = 0, height = 0;
};

// Reads three items, so the caller must have checked the length, as Encoder::encode does. The y
// plane sets the dtype and the size that the other two are held to.
YuvPlanes yuv_planes(const py::sequence &sequence, const py::object &bits) {
    const char *names[3] = {"y", "u", "v"};
    YuvPlanes out;
    for (int k = 0; k < 3; ++k) {
        const py::object plane = sequence[static_cast<size_t>(k)];
        if (!py::isinstance<py::array>(plane))
            throw py::type_error(std::string("the ") + names[k] + " plane must be a numpy array, not " +
                                 type_name(plane));
        out.arrays[k] = py::reinterpret_borrow<py::array>(plane);
    }
    // One dtype decides the sample width for the whole picture; the loop below refuses a u or v
    // plane that differs from it.
    const bool wide = out.arrays[0].dtype().is(py::dtype::of<uint16_t>());
    if (!wide && !out.arrays[0].dtype().is(py::dtype::of<uint8_t>()))
        throw py::type_error("the planes must be of dtype uint8 or uint16, not " +
                             py::str(out.arrays[0].dtype()).cast<std::string>());
    if (wide && bits.is_none())
        throw py::value_error("uint16 planes need bits: the bits of their samples (10 for yuv422p10)");
    // uint8 samples can only mean 8 bits, so bits may be left out or be 8, and 10 with uint8
    // raises. uint16 needs a number from 9 to 16, since the dtype does not tell how many of its
    // bits are in use.
    out.planes.bits = bits.is_none() ? 8 : static_cast<uint32_t>(whole_argument(bits, "bits", wide ? 9 : 8, wide ? 16 : 8));
    for (int k = 0; k < 3; ++k) {
        // A reference, so that a copy made below replaces the plane in out and is kept alive with
        // it.
        py::array &a = out.arrays[k];
        if (!a.dtype().is(out.arrays[0].dtype()))
            throw py::type_error(std::string("the planes must all be of one dtype; the ") + names[k] + " plane is " +
                                 py::str(a.dtype()).cast<std::string>());
        // Has to come before strides(1) and shape(1) are asked for, which a one-dimensional array
        // does not have.
        if (a.ndim() != 2) throw py::value_error(std::string("the ") + names[k] + " plane must have two dimensions");
        const py::ssize_t item = a.itemsize();
        // The same test as for RGB rows, in units of the sample: 720 uint16 samples need a row
        // stride of at least 1440. A negative stride also falls below that, so a plane turned
        // upside down is copied.
        if (a.strides(1) != item || a.strides(0) < item * a.shape(1)) a = py::array::ensure(a, py::array::c_style);
    }
    // Taken after all three planes have passed the dimension check. An odd width rounds up: a y
    // plane 721 wide needs u and v planes 361 wide.
    const py::ssize_t height = out.arrays[0].shape(0), width = out.arrays[0].shape(1);
    for (int k = 1; k < 3; ++k)
        if (out.arrays[k].shape(0) != height || out.arrays[k].shape(1) != (width + 1) / 2)
            throw py::value_error(std::string("the ") + names[k] + " plane must have the shape (" +
                                  std::to_string(height) + ", " + std::to_string((width + 1) / 2) + ") for a y plane (" +
                                  std::to_string(height) + ", " + std::to_string(width) + ")");
    out.width = side(width);
    out.height = side(height);
    // The three tables list the members in the order of arrays, y, u, v, so that one loop can fill
    // pointer, stride and size for each plane. Strides and sizes are in bytes, not samples.
    void **pointers[3] = {&out.planes.y, &out.planes.u, &out.planes.v};
    size_t *strides[3] = {&out.planes.y_stride, &out.planes.u_stride, &out.planes.v_stride};
    size_t *sizes[3] = {&out.planes.y_size, &out.planes.u_size, &out.planes.v_size};
    for (int k = 0; k < 3; ++k) {
        const py::array &a = out.arrays[k];
        // The encoder only reads the samples.
        *pointers[k] = const_cast<void *>(a.data());
        *strides[k] = static_cast<size_t>(a.strides(0));
        *sizes[k] = *strides[k] * static_cast<size_t>(height - 1) + static_cast<size_t>(a.itemsize() * a.shape(1));
    }
    return out;
}

// Owns one library handle whose settings are fixed when it is constructed. Later encodes share
// that handle, so with a target rate the order of the pictures matters. As with Decoder, the
// handle works with the GIL released and must not be used by two threads at once.
class Encoder {
  public:
    Encoder(const py::object &quality, const py::object &target_rate, bool native_order, const std::string &tune) {
        if (tune != "perceptual" && tune != "psnr")
            throw py::value_error("tune must be \"perceptual\" or \"psnr\", not \"" + tune + "\"");
        // The two are different ways to steer the encoder. Giving neither is allowed and leaves
        // the library's own default quality.
        if (!quality.is_none() && !target_rate.is_none())
            throw py::value_error("give quality or target_rate, not both");
        const std::optional<double> q =
            quality.is_none() ? std::nullopt
                              : std::optional(real_argument(quality, "quality", 0, 100, false, "from 0 to 100"));
        const std::optional<double> rate =
            target_rate.is_none()
                ? std::nullopt
                : std::optional(real_argument(target_rate, "target_rate", 0, 24, true, "above 0 and at most 24"));
        // Created only after the arguments have been checked. The checks above throw, and a
        // constructor that throws does not run the destructor, so a handle made earlier would
        // leak.
        handle_ = morvel_encoder_create();
        if (handle_ == nullptr) throw std::bad_alloc();
        morvel_status status = MORVEL_OK;
        if (q) status = morvel_encoder_set_quality(handle_, *q);
        // At most one of q and rate is set, so this assignment cannot overwrite a failure from the
        // line above. The settings after it are tried only while the status is still OK.
        if (rate) status = morvel_encoder_set_target_rate(handle_, *rate);
        if (status == MORVEL_OK)
            status = morvel_encoder_set_word_order(handle_, native_order ? MORVEL_WORDS_NATIVE : MORVEL_WORDS_MSB_FIRST);
        if (status == MORVEL_OK)
            status = morvel_encoder_set_tune(handle_, tune == "psnr" ? MORVEL_TUNE_PSNR : MORVEL_TUNE_PERCEPTUAL);
        if (status != MORVEL_OK) {
            // The destructor will not run for an object whose constructor throws, so the handle is
            // destroyed here before check raises.
            morvel_encoder_destroy(handle_);
            check(status);
        }
    }
    ~Encoder() { morvel_encoder_destroy(handle_); }
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // An RGB array, or a sequence (y, u, v) of 4:2:2 planes.
    py::bytes encode(const py::object &picture, const py::object &bits) {
        // Set by the encoder to its own memory: the result is copied from there and not freed
        // here.
        const void *words = nullptr;
        size_t size = 0;
        morvel_status status;
        const char *what = "picture";
        std::string given;
        // An array is excluded because it can look like a sequence of three: an RGB picture 3 rows
        // high has length 3. A str of three characters is a sequence too; it goes to rgb_rows,
        // which raises the TypeError for a wrong kind of picture.
        if (!py::isinstance<py::array>(picture) && !py::isinstance<py::str>(picture) &&
            py::isinstance<py::sequence>(picture) && py::len(picture) == 3) {
            const YuvPlanes p = yuv_planes(py::reinterpret_borrow<py::sequence>(picture), bits);
            what = "the planes";
            // Noted for the size error further down, where the arrays are out of scope.
            given = size_text(p.arrays[0]);
            // Declared last in its block, so it is destroyed first: the GIL is held again before p
            // lets go of its arrays. The same order holds for rows in the other branch.
            py::gil_scoped_release unlocked;
            status = morvel_encode_planes(handle_, &p.planes, p.width, p.height, &words, &size);
        } else {
            // Refused rather than ignored, so that a caller who meant to pass planes finds out.
            if (!bits.is_none()) throw py::value_error("bits is for planes (y, u, v), not for an RGB picture");
            const RgbRows rows = rgb_rows(picture);
            given = size_text(rows.array);
            py::gil_scoped_release unlocked;
            status = morvel_encode(handle_, rows.data, rows.size, rows.width, rows.height, rows.stride, &words, &size);
        }
        // A size the encoder refuses is an argument outside its range.
        if (status == MORVEL_ERROR_BAD_SIZE)
            throw py::value_error(std::string(what) + " must be " + std::to_string(MORVEL_MIN_SIDE) + " to " +
                                  std::to_string(MORVEL_MAX_WIDTH) + " pixels wide and " +
                                  std::to_string(MORVEL_MIN_SIDE) + " to " + std::to_string(MORVEL_MAX_HEIGHT) +
                                  " high, not " + given);
        // Statuses other than a bad size become morvel.Error; the bad size was turned into a
        // ValueError above.
        check(status);
        // Copies the words, so the result does not depend on the encoder's memory. The module's
        // encode function relies on this, as its Encoder is gone once the call is over.
        return py::bytes(static_cast<const char *>(words), size);
    }

  private:
    morvel_encoder *handle_ = nullptr;
};

// ---- recording-file records, their fields as the layer below the front ends
// lists them

// The bytes from offset on, at least `needed` of them.
const uint8_t *record_bytes(const Bytes &bytes, size_t offset, size_t needed, const std::string &what) {
    // The offset is compared first so that the subtraction cannot wrap, and no sum of offset and
    // needed is formed that could overflow. Of 100 bytes, offset 90 with 20 needed leaves 10 and
    // raises; offset 100 with 0 needed is allowed.
    if (offset > bytes.size() || bytes.size() - offset < needed)
        throw py::value_error(morvel::api::record_shortage(what, offset, needed) + ", there are " +
                              std::to_string(offset > bytes.size() ? 0 : bytes.size() - offset));
    return bytes.data() + offset;
}

// How many records of record_size: `count`, or every whole one to the end.
size_t record_count(const Bytes &bytes, size_t offset, const py::object &count, size_t record_size,
                    const char *kind) {
    if (offset > bytes.size()) throw py::value_error("offset lies past the end of the data");
    // The limit keeps n * record_size within INT32_MAX, so n also fits the int32_t counts that the
    // readers take.
    const std::optional<int64_t> asked = optional_whole_argument(count, "count", 0, INT32_MAX / record_size);
    // Without a count the division drops an incomplete record at the end: 40 bytes from offset 5
    // leave 35, which is two records of 17 bytes and one byte over.
    const size_t n = asked ? static_cast<size_t>(*asked) : (bytes.size() - offset) / record_size;
    if (n > INT32_MAX / record_size) throw py::value_error("too many records");
    // Called for its check alone. It can raise only when a count was asked for, since the division
    // above cannot give more records than there are.
    record_bytes(bytes, offset, n * record_size, morvel::api::records_name(n, kind));
    return n;
}

// An offset into data: 0 or more.
size_t offset_argument(const py::object &offset) {
    // Only the sign and the 64-bit range are checked here; the length of the data is checked later
    // by record_bytes or record_count.
    return static_cast<size_t>(whole_argument(offset, "offset", 0, std::numeric_limits<int64_t>::max()));
}

// A record's fields: a record read alone leaves out those its reader did
// not write; the records of a list keep every key, None for those, so that
// they all have the same keys.
py::dict dict_of(const morvel::api::RecordFields &fields, bool unwritten_as_none = false) {
    // Each field goes in under its name: flags as Python bools, other values as numbers, and
    // fields the reader did not write are left out or set to None.
    py::dict d;
    for (const morvel::api::RecordField &f : fields) {
        if (!f.written) {
            if (unwritten_as_none) d[f.name] = py::none();
        } else if (f.kind == morvel::api::FieldKind::flag) {
            d[f.name] = f.value != 0;
        } else {
            d[f.name] = f.value;
        }
    }
    return d;
}

py::dict wavelet_header(const py::object &data, const py::object &offset_object) {
    const size_t offset = offset_argument(offset_object);
    const Bytes bytes(data, "data");
    WaveletHeaderInfo info{};
    // record_bytes has to pass before the reader runs, as the reader is given a bare pointer
    // without a length.
    read_wavelet_header(record_bytes(bytes, offset, morvel::api::WAVELET_HEADER_BYTES, "a stream header"), &info);
    return dict_of(morvel::api::wavelet_header_fields(info));
}

// Reads a header whose length is not known beforehand, so the bounds are checked in two steps:
// first the offset alone, then the length that the header itself asks for.
py::dict block_info(const py::object &data, const py::object &offset_object) {
    const size_t offset = offset_argument(offset_object);
    const Bytes bytes(data, "data");
    // With 0 bytes needed this refuses only an offset past the end, which also keeps the
    // subtraction on the next line from wrapping.
    const uint8_t *at = record_bytes(bytes, offset, 0, "a block header");
    const size_t available = bytes.size() - offset;
    morvel::api::BlockHeader header;
    // When the header cannot be read, its extent still tells how long it is, and record_bytes
    // raises the ValueError with that length if the data are shorter.
    if (morvel::api::read_block_header(at, available, header) != MORVEL_OK)
        record_bytes(bytes, offset, header.extent.length, morvel::api::block_header_name(header.extent, available));
    py::dict d = dict_of(morvel::api::block_header_fields(header));
    py::list fields;
    // One dict for each entry the header announces, in the order of the entries.
    for (uint32_t i = 0; i < header.extent.entry_count; ++i)
        fields.append(dict_of(morvel::api::field_entry_fields(header, i)));
    d["fields"] = fields;
    return d;
}

py::list mini_headers(const py::object &data, const py::object &channel_object, const py::object &count,
                      const py::object &offset_object) {
    const uint32_t channel = static_cast<uint32_t>(whole_argument(channel_object, "channel", 0, UINT32_MAX));
    const size_t offset = offset_argument(offset_object);
    const Bytes bytes(data, "data");
    const size_t n = record_count(bytes, offset, count, morvel::api::MINI_HEADER_BYTES, "block summary");
    std::vector<MiniHeaderInfo> info(n);
    // An empty run is skipped, because info.data() may be null for an empty vector. The cast is
    // sound, as record_count limits n.
    if (n != 0) read_mini_header(bytes.data() + offset, info.data(), static_cast<int32_t>(n), channel);
    // The form is worked out once from the whole run of records and then used for each of them, so
    // the records of one list are read alike.
    const int32_t form = morvel::api::mini_header_form(bytes.data() + offset, n);
    py::list records;
    for (const MiniHeaderInfo &m : info) records.append(dict_of(morvel::api::mini_header_fields(m, form), true));
    return records;
}

py::dict midi_headers(const py::object &data, const py::object &count, const py::object &offset_object) {
    const size_t offset = offset_argument(offset_object);
    const Bytes bytes(data, "data");
    const size_t n = record_count(bytes, offset, count, morvel::api::MIDI_HEADER_BYTES, "index");
    std::vector<MidiHeaderInfo> info(n);
    uint32_t highest = 0;
    // With no records the reader is not called, and the answer is that they are in order, with a
    // highest field of 0.
    const int32_t in_order =
        n != 0 ? read_midi_header(bytes.data() + offset, info.data(), static_cast<int32_t>(n), &highest) : 1;
    py::list records;
    for (const MidiHeaderInfo &m : info) records.append(dict_of(morvel::api::midi_header_fields(m), true));
    py::dict d;
    d["in_order"] = in_order == 1;
    d["highest_field"] = highest;
    d["records"] = records;
    return d;
}

py::dict field_spans(const py::list &records, const py::object &max_spans_object) {
    // At least 1, so that max_spans - 1 below cannot wrap around to the largest uint32_t.
    const uint32_t max_spans = static_cast<uint32_t>(whole_argument(max_spans_object, "max_spans", 1, UINT32_MAX));
    std::vector<MidiHeaderInfo> info;
    for (const py::handle &h : records) {
        const py::dict r = py::reinterpret_borrow<py::dict>(h);
        // The values are placed by position, so their order has to match the members of
        // MidiHeaderInfo. A dict without one of these keys raises.
        info.push_back({r["start"].cast<int32_t>(), r["first_field"].cast<uint32_t>(), r["code"].cast<uint32_t>(),
                        r["end"].cast<int32_t>(), r["last_field"].cast<uint32_t>()});
    }
    if (info.size() > INT32_MAX) throw py::value_error("too many records");
    // Takes its full length before the call, whatever number of spans turns up, so a large
    // max_spans costs memory even for a few records.
    std::vector<FieldSpan> spans(max_spans);
    uint32_t written = 0;
    const int32_t fitted =
        info.empty() ? 1
                     : get_mini_header(info.data(), spans.data(), static_cast<int32_t>(info.size()), &written,
                                       max_spans - 1);
    py::list list;
    // Only the first `written` entries were filled in; the rest of the vector is left out of the
    // list. Whether the spans fitted is told apart from them, under "fitted".
    for (uint32_t i = 0; i < written; ++i) list.append(dict_of(morvel::api::field_span_fields(spans[i]), true));
    py::dict d;
    d["fitted"] = fitted == 1;
    d["spans"] = list;
    return d;
}

// ---- mu-law audio

template <typename T>
py::array_t<T> flat_array(const py::object &object, const char *what) {
    // Gives a one-dimensional, contiguous array of exactly type T. Something that is not an array
    // is taken only for one-byte samples, so codes may be bytes while int16 samples must be a
    // numpy array.
    if (!py::isinstance<py::array>(object)) {
        if (sizeof(T) == 1 && PyObject_CheckBuffer(object.ptr())) {
            const Bytes bytes(object, what);
            py::array_t<T> a(static_cast<py::ssize_t>(bytes.size()));
            // The size is tested because an empty buffer may have a null pointer, which memcpy
            // must not be given.
            if (bytes.size() != 0) std::memcpy(a.mutable_data(), bytes.data(), bytes.size());
            return a;
        }
        throw py::type_error(std::string(what) + " must be a numpy array");
    }
    py::array any = py::reinterpret_borrow<py::array>(object);
    // The dtype must match exactly; left to ensure, another one could be converted silently and
    // its numbers taken for codes or samples.
    if (!any.dtype().is(py::dtype::of<T>()))
        throw py::type_error(std::string(what) + " must be of dtype " + std::string(py::str(py::dtype::of<T>())));
    if (any.ndim() != 1) throw py::value_error(std::string(what) + " must be one-dimensional");
    // An array with a step, such as a[::2], is copied here so that its items lie side by side; the
    // functions that use it read from a bare pointer and a count.
    return py::array_t<T, py::array::c_style>::ensure(any);
}

// Returns the number of groups, not of samples: 8 gives 2, 6 raises. The swapped library functions
// take their length in this unit.
int32_t groups_of_four(py::ssize_t n) {
    if (n % 4 != 0) throw py::value_error("swapped codes and samples come in groups of four, not " + std::to_string(n));
    if (n / 4 > INT32_MAX) throw py::value_error("too many samples");
    return static_cast<int32_t>(n / 4);
}

py::array_t<int16_t> ulaw_to_linear(const py::object &codes, bool swapped) {
    const py::array_t<uint8_t> in = flat_array<uint8_t>(codes, "codes");
    const py::ssize_t n = in.size();
    py::array_t<int16_t> out(n);
    if (swapped) {
        const int32_t groups = groups_of_four(n);
        // This function counts groups, while the plain one below counts codes. Passing n here
        // would make it run over four times the array.
        if (groups) g711_ulaw2linear_swap_word(in.data(), out.mutable_data(), groups);
    } else {
        if (n > INT32_MAX) throw py::value_error("too many codes");
        if (n) g711_ulaw2linear(in.data(), out.mutable_data(), static_cast<int32_t>(n));
    }
    return out;
}

py::array_t<uint8_t> linear_to_ulaw(const py::object &samples, bool swapped) {
    const py::array_t<int16_t> in = flat_array<int16_t>(samples, "samples");
    const py::ssize_t n = in.size();
    // Called for its checks alone. Once it has passed, n is a multiple of four and the padding
    // below adds nothing.
    if (swapped) groups_of_four(n);
    // The library compresses in groups of four, reversed within each: the
    // samples in whole groups, and for the plain order each group turned back.
    const py::ssize_t padded = (n + 3) / 4 * 4;
    if (padded / 4 > INT32_MAX) throw py::value_error("too many samples");
    // Filled with zeros, so the samples that make up an incomplete last group are defined. Their
    // codes are not copied out.
    std::vector<int16_t> source(static_cast<size_t>(padded), 0);
    if (n) std::memcpy(source.data(), in.data(), static_cast<size_t>(n) * sizeof(int16_t));
    std::vector<uint8_t> codes(static_cast<size_t>(padded));
    if (padded) g711_linear2ulaw_swap_word(codes.data(), source.data(), static_cast<int32_t>(padded / 4));
    py::array_t<uint8_t> out(n);
    uint8_t *o = out.mutable_data();
    // For the plain order i / 4 * 4 is the start of the group and 3 - i % 4 the mirrored place in
    // it. With n = 6, padded to 8, outputs 0 to 5 come from codes 3, 2, 1, 0, 7 and 6; places 5
    // and 4 hold the padding and are not read.
    for (py::ssize_t i = 0; i < n; ++i) o[i] = codes[static_cast<size_t>(swapped ? i : i / 4 * 4 + 3 - i % 4)];
    return out;
}

}  // namespace

// Runs once, on import. The exception types are made before the functions are registered, because
// raise_error and warn use their handles without testing them.
PYBIND11_MODULE(_morvel, m) {
    // The signatures are the first lines of the docstrings, as inspect reads
    // them; the types are in the stubs.
    py::options options;
    // Otherwise pybind11 would put a signature line of its own before each docstring, and inspect
    // would no longer find the written one at the start.
    options.disable_function_signatures();

    m.doc() = "Decoder and encoder of wavelet-coded video fields, readers of the recording files' records and "
              "G.711 mu-law audio, over libmorvel.";
    m.attr("__version__") = morvel_version_string();

    // Returns a new reference, or null with a Python error set; both types are tested together
    // below.
    error_type = py::handle(PyErr_NewExceptionWithDoc(
        "morvel.Error", "What libmorvel refused or could not decode; str() is the outcome's sentence, .status the "
                        "status and .outcome (for decodes) the whole outcome.",
        PyExc_Exception, nullptr));
    // Based on UserWarning, so that callers can silence it or turn it into an error with the usual
    // warning filters.
    warning_type = py::handle(PyErr_NewExceptionWithDoc(
        "morvel.DamagedPictureWarning", "A picture was decoded damaged: a band's data was cut short, or a full "
                                        "frame was kept without its second field.",
        PyExc_UserWarning, nullptr));
    if (!error_type || !warning_type) throw py::error_already_set();
    // The module takes a reference of its own, so deleting the attribute from Python does not free
    // the type that the C++ side still uses.
    m.attr("Error") = error_type;
    m.attr("DamagedPictureWarning") = warning_type;

    py::class_<Decoder> decoder_class(m, "Decoder",
                                      "Decoder()\n--\n\n"
                                      "A decoder of its own: reuse it for many fields; one per thread.");
    decoder_class.def(py::init<>(), "__init__(self)\n--\n\n")
        .def("decode", &Decoder::decode, py::arg("data"), py::arg("type") = 0, py::arg("depth") = 24,
             py::kw_only(), py::arg("width") = py::none(), py::arg("height") = py::none(),
             py::arg("native_order") = false, py::arg("keep_partial") = false, py::arg("planes") = false,
             py::arg("bits") = 8,
             "decode(self, data, type=0, depth=24, *, width=None, height=None, native_order=False, "
             "keep_partial=False, planes=False, bits=8)\n--\n\n"
             "Decodes the words of one picture (each most significant byte first, or in the machine's order with "
             "native_order) into an array (height, width, 3) of uint8, red, green, blue, top row first.\n\n"
             "The picture size is the type's (0 to 255: 0 is 720 x 576, 1 360 x 288, 2 180 x 144, 10 720 x 486, "
             "...) or width (6 to 800) x height (6 to 600). depth (16, 24 or 32) is the depth the library decodes "
             "at: 16 gives the 5-bit colours widened to 8 bits. With planes=True it returns the decoder's own "
             "4:2:2 samples instead, (y, u, v): y (height, width), u and v (height, (width + 1) // 2), in studio "
             "range at `bits` bits (8: uint8, 1 to 254; 9 to 16: uint16, 10 bits 4 to 1019), scaled as "
             "libmorvel.h says. A full frame without its second field is returned only with keep_partial. "
             "Raises morvel.Error, with the outcome's sentence, when the picture cannot be decoded; warns with "
             "morvel.DamagedPictureWarning when it was decoded damaged.")
        .def_property_readonly("last_outcome", &Decoder::last_outcome,
                               "The outcome of the last decode, as a dict (status, text, fields, ...), or None.");

    // Makes a decoder for this one call. last_outcome is lost with it, but a morvel.Error still
    // carries the outcome, and a warning its text.
    m.def(
        "decode",
        [](const py::object &data, const py::object &type, const py::object &depth, const py::object &width,
           const py::object &height, bool native_order, bool keep_partial, bool planes, const py::object &bits) {
            Decoder decoder;
            return decoder.decode(data, type, depth, width, height, native_order, keep_partial, planes, bits);
        },
        py::arg("data"), py::arg("type") = 0, py::arg("depth") = 24, py::kw_only(), py::arg("width") = py::none(),
        py::arg("height") = py::none(), py::arg("native_order") = false, py::arg("keep_partial") = false,
        py::arg("planes") = false, py::arg("bits") = 8,
        "decode(data, type=0, depth=24, *, width=None, height=None, native_order=False, keep_partial=False, "
        "planes=False, bits=8)\n--\n\n"
        "Decodes one picture with a decoder of its own: see Decoder.decode.");

    py::class_<Encoder> encoder_class(m, "Encoder",
                                      "Encoder(*, quality=None, target_rate=None, native_order=False, "
                                      "tune='perceptual')\n--\n\n"
                                      "An encoder for a sequence of pictures: at quality 0 (smallest) to 100 "
                                      "(finest, default 75), or at a target rate in compressed bits per pixel "
                                      "(above 0, at most 24) whose rate control learns from each picture. The "
                                      "words are written most significant byte first, unless native_order. tune "
                                      "'perceptual' serves the picture as the eye and SSIM see it, 'psnr' the least "
                                      "squared error.");
    encoder_class
        .def(py::init<const py::object &, const py::object &, bool, const std::string &>(), py::kw_only(),
             py::arg("quality") = py::none(), py::arg("target_rate") = py::none(), py::arg("native_order") = false,
             py::arg("tune") = "perceptual",
             "__init__(self, *, quality=None, target_rate=None, native_order=False, tune='perceptual')\n--\n\n")
        .def("encode", &Encoder::encode, py::arg("picture"), py::kw_only(), py::arg("bits") = py::none(),
             "encode(self, picture, *, bits=None)\n--\n\n"
             "The words of a field file, as bytes, for an array (height, width, 3) of uint8, red, green, blue, top "
             "row first, 6 to 800 pixels wide and 6 to 600 high (720 x 576, 720 x 486, 768 x 576, 640 x 486 and "
             "640 x 480 become two fields); or for a picture's 4:2:2 planes (y, u, v), y (height, width), u and v "
             "(height, (width + 1) // 2), of BT.601 studio-range samples as ffmpeg's yuv422p holds them: uint8, "
             "or uint16 with bits from 9 to 16 (10 for yuv422p10, luma 64 to 940), each sample standing for "
             "sample / 2 ** (bits - 8) on the 8-bit scale, as decode(..., planes=True, bits=bits) gives them.");
    // The classes are the package's: morvel.Decoder, as the stubs name them.
    decoder_class.attr("__module__") = "morvel";
    encoder_class.attr("__module__") = "morvel";

    // Makes an encoder for this one call, so a target rate starts without anything learned from
    // earlier pictures. For a sequence, one Encoder has to be kept.
    m.def(
        "encode",
        [](const py::object &picture, const py::object &quality, const py::object &target_rate, bool native_order,
           const std::string &tune, const py::object &bits) {
            return Encoder(quality, target_rate, native_order, tune).encode(picture, bits);
        },
        py::arg("picture"), py::kw_only(), py::arg("quality") = py::none(), py::arg("target_rate") = py::none(),
        py::arg("native_order") = false, py::arg("tune") = "perceptual", py::arg("bits") = py::none(),
        "encode(picture, *, quality=None, target_rate=None, native_order=False, tune='perceptual', bits=None)\n--\n\n"
        "Encodes an array (height, width, 3) of uint8, red, green, blue, top row first, or 4:2:2 planes (y, u, "
        "v) with bits for uint16 samples, into the words of a field file (each most significant byte first, "
        "unless native_order): at quality 0 to 100 (default 75) or at a target rate in bits per pixel (above 0, "
        "at most 24). See Encoder.encode.");

    m.def("read_wavelet_header", &wavelet_header, py::arg("data"), py::arg("offset") = 0,
          "read_wavelet_header(data, offset=0)\n--\n\n"
          "The 20-byte stream header at offset, as a dict, as read_wavelet_header reads it.");
    m.def("read_block_info", &block_info, py::arg("data"), py::arg("offset") = 0,
          "read_block_info(data, offset=0)\n--\n\n"
          "The block header at offset, as a dict: its form, length, fields (read_block_info) and field entries "
          "(get_field_offsets).");
    m.def("read_mini_header", &mini_headers, py::arg("data"), py::arg("channel") = 0, py::arg("count") = py::none(),
          py::arg("offset") = 0,
          "read_mini_header(data, channel=0, count=None, offset=0)\n--\n\n"
          "32-byte block summaries for one channel (read_mini_header), as a list of dicts: count records from "
          "offset, or every whole one to the end.");
    m.def("read_midi_header", &midi_headers, py::arg("data"), py::arg("count") = py::none(), py::arg("offset") = 0,
          "read_midi_header(data, count=None, offset=0)\n--\n\n"
          "17-byte index records (read_midi_header), as a dict: in_order, highest_field and the records.");
    // Takes the list of index records itself, not the dict that read_midi_header returns around
    // it.
    m.def("get_mini_header", &field_spans, py::arg("records"), py::arg("max_spans") = 1000000,
          "get_mini_header(records, max_spans=1000000)\n--\n\n"
          "The position range of every field of the index records (get_mini_header), at most max_spans, as a "
          "dict: fitted, and the spans.");

    m.def("ulaw_to_linear", &ulaw_to_linear, py::arg("codes"), py::arg("swapped") = false,
          "ulaw_to_linear(codes, swapped=False)\n--\n\n"
          "Mu-law codes (uint8 array or bytes) to 16-bit samples (int16 array); swapped: in groups of four, "
          "reversed within each (four codes packed into a word most significant byte first).");
    m.def("linear_to_ulaw", &linear_to_ulaw, py::arg("samples"), py::arg("swapped") = false,
          "linear_to_ulaw(samples, swapped=False)\n--\n\n"
          "16-bit samples (int16 array) to mu-law codes (uint8 array); swapped as for ulaw_to_linear.");
}
