"""The Python module morvel: pictures as numpy arrays both ways, outcomes as
exceptions and warnings that carry the library's sentence, the record
readers' dicts and the mu-law conversions."""
import inspect
import pathlib
import re
import struct
import threading
import warnings
import zlib

import numpy as np
import pytest

import morvel

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLE = (ROOT / "samples" / "seeding_720x576.field").read_bytes()


def read_png(path):
    """An 8-bit RGB PNG without interlacing, as an array (height, width, 3)."""
    data = path.read_bytes()
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", data[at + 8 : at + 21])
            assert (depth, colour, interlace) == (8, 2, 0)
        elif kind == b"IDAT":
            idat += data[at + 8 : at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 3 * width
    rows = np.zeros((height, stride), dtype=np.int32)
    previous = np.zeros(stride, dtype=np.int32)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = np.frombuffer(raw, dtype=np.uint8, count=stride, offset=y * (stride + 1) + 1).astype(np.int32)
        if kind == 2:
            line = (line + previous) & 0xFF
        elif kind != 0:
            out = line.tolist()
            up = previous.tolist()
            for x in range(stride):
                left = out[x - 3] if x >= 3 else 0
                corner = up[x - 3] if x >= 3 else 0
                if kind == 1:
                    predicted = left
                elif kind == 3:
                    predicted = (left + up[x]) // 2
                else:
                    p = left + up[x] - corner
                    pa, pb, pc = abs(p - left), abs(p - up[x]), abs(p - corner)
                    predicted = left if pa <= pb and pa <= pc else up[x] if pb <= pc else corner
                out[x] = (out[x] + predicted) & 0xFF
            line = np.array(out, dtype=np.int32)
        rows[y] = previous = line
    return rows.astype(np.uint8).reshape(height, width, 3)


def swapped_words(data):
    """The same words with the bytes of each in the other order."""
    return np.frombuffer(data[: len(data) // 4 * 4], dtype=">u4").astype("<u4").tobytes()


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 10 * np.log10(255.0**2 / mse)


@pytest.fixture(scope="module")
def picture():
    return morvel.decode(SAMPLE)


def test_sample_decodes_to_a_top_down_rgb_array(picture):
    assert picture.shape == (576, 720, 3)
    assert picture.dtype == np.uint8
    assert picture.flags["C_CONTIGUOUS"]
    # Decoded colours lie in 1 to 254, and the picture is the photograph the
    # sample was encoded from, top row first and red first.
    assert picture.min() >= 1 and picture.max() <= 254
    photograph = read_png(ROOT / "samples" / "seeding_720x576.png")
    assert psnr(picture, photograph) > 30
    assert psnr(picture, photograph[::-1]) < 20
    assert psnr(picture, photograph[:, :, ::-1]) < psnr(picture, photograph) - 3


def test_depths_and_word_orders_agree(picture):
    assert np.array_equal(morvel.decode(SAMPLE, depth=32), picture)
    assert np.array_equal(morvel.decode(swapped_words(SAMPLE), native_order=True), picture)
    # 5 bits a colour, widened again: the 24-bit colours' top 5 bits.
    sixteen = morvel.decode(SAMPLE, depth=16)
    assert np.array_equal(sixteen >> 3, picture >> 3)
    assert np.array_equal(sixteen & 7, sixteen >> 5)
    # A reduced type shows the first field, smaller; an explicit size is a type's size.
    assert morvel.decode(SAMPLE, type=1).shape == (288, 360, 3)
    assert np.array_equal(morvel.decode(SAMPLE, width=360, height=288), morvel.decode(SAMPLE, type=1))


def test_planes_are_the_decoders_samples_that_give_its_rgb(picture):
    y, u, v = morvel.decode(SAMPLE, planes=True)
    assert y.shape == (576, 720) and u.shape == v.shape == (576, 360)
    assert y.dtype == u.dtype == np.uint8
    assert y.min() >= 1 and y.max() <= 254
    # 10 bits: the 8-bit samples are the 10-bit ones rounded again.
    y10, u10, v10 = morvel.decode(SAMPLE, planes=True, bits=10)
    assert y10.dtype == np.uint16 and 4 <= y10.min() and y10.max() <= 1019
    assert np.abs((y10.astype(int) + 2) // 4 - y).max() <= 1
    # BT.601 studio range back to RGB: the bitmap's colours within the rounding.
    e = 1.164 * (y10 / 4.0 - 16)
    cb = np.repeat(u10 / 4.0 - 128, 2, axis=1)
    cr = np.repeat(v10 / 4.0 - 128, 2, axis=1)
    rgb = np.stack([e + 1.596 * cr, e - 0.391 * cb - 0.813 * cr, e + 2.018 * cb], axis=2)
    rgb = np.clip(np.rint(rgb), 1, 254)
    assert np.abs(rgb - picture).max() <= 2
    with pytest.raises(ValueError, match="^bits must be from 8 to 16, not 17$"):
        morvel.decode(SAMPLE, planes=True, bits=17)


def test_encode_round_trip_in_both_word_orders(picture):
    data = morvel.encode(picture, quality=90)
    assert isinstance(data, bytes) and len(data) % 4 == 0
    again = morvel.decode(data)
    assert psnr(again, picture) > 38
    assert morvel.encode(picture, quality=90, native_order=True) == swapped_words(data)
    # The default quality is 75; any row stride and a view of a larger array encode alike.
    assert morvel.encode(picture) == morvel.encode(picture, quality=75)
    wide = np.zeros((576, 800, 3), dtype=np.uint8)
    wide[:, 40:760] = picture
    assert morvel.encode(wide[:, 40:760], quality=90) == data
    assert morvel.encode(np.asfortranarray(picture), quality=90) == data


def test_encode_tunes(picture):
    # The default serves the eye and SSIM; psnr the least squared error, finer in PSNR at a quality.
    perceptual = morvel.encode(picture, quality=60)
    assert morvel.encode(picture, quality=60, tune="perceptual") == perceptual
    squared = morvel.Encoder(quality=60, tune="psnr").encode(picture)
    assert squared != perceptual
    assert psnr(morvel.decode(squared), picture) > psnr(morvel.decode(perceptual), picture)
    with pytest.raises(ValueError, match='^tune must be "perceptual" or "psnr", not "ssim"$'):
        morvel.encode(picture, tune="ssim")


def test_target_rate_sequence_approaches_its_rate(picture):
    encoder = morvel.Encoder(target_rate=1.0)
    rates = [8 * len(encoder.encode(np.roll(picture, 8 * i, axis=1))) / (720 * 576) for i in range(6)]
    assert abs(rates[-1] - 1.0) < 0.15, rates
    single = morvel.encode(picture, target_rate=1.0)
    assert single == morvel.Encoder(target_rate=1.0).encode(picture)


def studio_planes(picture):
    """BT.601 studio-range 4:2:2 planes of an RGB picture, each pair's chroma the mean of its two."""
    rgb = picture.astype(np.float64)
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255
    cb = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255
    cr = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255
    pairs = lambda c: (c[:, 0::2] + c[:, 1::2]) / 2
    return y, pairs(cb), pairs(cr)


def test_planes_encode_as_the_picture_they_show(picture):
    y, u, v = studio_planes(picture)
    eight = tuple(np.clip(np.rint(p), 0, 255).astype(np.uint8) for p in (y, u, v))
    data = morvel.encode(eight, quality=90)
    assert psnr(morvel.decode(data), picture) > 38
    # 10-bit samples four times the 8-bit ones stand for the same values;
    # views with a stride of their own encode alike, in an Encoder too.
    ten = tuple(p.astype(np.uint16) * 4 for p in eight)
    assert morvel.encode(ten, bits=10, quality=90) == data
    wide = np.zeros((576, 400), dtype=np.uint8)
    wide[:, 10:370] = eight[1]
    assert morvel.Encoder(quality=90).encode([eight[0], wide[:, 10:370], eight[2]]) == data
    # More precision than 8 bits reaches the encoder.
    fine = tuple(np.clip(np.rint(p * 4), 0, 1023).astype(np.uint16) for p in (y, u, v))
    assert morvel.encode(fine, bits=10, quality=90) != data


def test_planes_that_cannot_be_encoded_raise(picture):
    y, u, v = (np.full((576, w), 128, dtype=np.uint8) for w in (720, 360, 360))
    refused = [
        (((y, u), {}), TypeError),  # an RGB picture, then, which it is not
        (((y, u, v.tolist()), {}), TypeError),
        (((y, u[:, :359], v), {}), ValueError),
        (((y, u, v.astype(np.uint16)), {}), TypeError),
        (((y.astype(np.uint16), u.astype(np.uint16), v.astype(np.uint16)), {}), ValueError),  # no bits=
        (((y, u, v), dict(bits=10)), ValueError),
        (((y[None], u, v), {}), ValueError),
        ((picture, dict(bits=10)), ValueError),
    ]
    for (planes, arguments), error in refused:
        with pytest.raises(error):
            morvel.encode(planes, **arguments)
    wide = tuple(p.astype(np.uint16) for p in (y, u, v))
    with pytest.raises(ValueError, match="bits must be from 9 to 16"):
        morvel.encode(wide, bits=17)
    with pytest.raises(ValueError, match="6 to 800"):
        morvel.encode((y[:5, :5], u[:5, :3], v[:5, :3]))


def test_planes_the_decoder_gives_encode_the_same_picture():
    for bits in (8, 10):
        planes = morvel.decode(SAMPLE, planes=True, bits=bits)
        again = morvel.encode(planes, quality=100, bits=None if bits == 8 else bits)
        assert psnr(morvel.decode(again), morvel.decode(SAMPLE)) > 42


def test_what_cannot_be_decoded_raises_with_the_sentence():
    with pytest.raises(morvel.Error, match="not decoded: first field, bad field header") as e:
        morvel.decode(b"")
    assert e.value.status == 3
    assert e.value.outcome["fields"] == [{"code": 0, "band_position": -1, "truncated_band_position": -1}]

    bad = bytearray(SAMPLE)
    bad[20:24] = bytes([0x85, 0, 0, 0])  # the first band code: 133
    with pytest.raises(morvel.Error, match="band position 0: bad band code"):
        morvel.decode(bytes(bad))



def test_damaged_pictures_warn_and_partial_frames_need_asking(picture):
    with pytest.warns(morvel.DamagedPictureWarning, match="second field, band position 41: the words end inside"):
        cut = morvel.decode(SAMPLE[:-4])
    assert cut.shape == picture.shape

    # The sample's first field alone: the second begins with its delimiter
    # and field header (marker "@" or "A", code 0).
    second = [m.start() for m in re.finditer(rb"\xff\xff\xff\xff[\x40\x41]\x00", SAMPLE)][1]
    one_field = SAMPLE[:second]
    decoder = morvel.Decoder()
    with pytest.raises(morvel.Error, match="the second field is missing") as e:
        decoder.decode(one_field)
    assert e.value.status == 1
    assert len(decoder.last_outcome["fields"]) == 2
    with pytest.warns(morvel.DamagedPictureWarning, match="the second field is missing"):
        kept = decoder.decode(one_field, keep_partial=True)
    assert np.array_equal(kept[0::2], kept[1::2])
    assert np.array_equal(kept[1::2], picture[1::2])


def test_warnings_point_at_the_line_that_called():
    def caller_line():
        return inspect.currentframe().f_back.f_lineno

    decoder = morvel.Decoder()
    for decode in (morvel.decode, decoder.decode):
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            line = caller_line(); decode(SAMPLE[:-4])  # noqa: E702 (the call on the line it names)
        assert [(w.category, w.filename, w.lineno) for w in seen] == [
            (morvel.DamagedPictureWarning, __file__, line)]


def test_decoders_on_two_threads_never_meet(picture):
    small = morvel.encode(picture[:288:2, :360:2], quality=70)  # 180 x 144, type 2 size
    expected = {"frame": morvel.decode(SAMPLE), "small": morvel.decode(small, width=180, height=144)}
    results = {}

    def run(name, data, **arguments):
        decoder = morvel.Decoder()
        results[name] = all(np.array_equal(decoder.decode(data, **arguments), expected[name]) for _ in range(5))

    threads = [
        threading.Thread(target=run, args=("frame", SAMPLE)),
        threading.Thread(target=run, args=("small", small), kwargs=dict(width=180, height=144)),
    ]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == {"frame": True, "small": True}


# Each wrong argument, and what the error must say: the argument's name and
# its range (or the kind it must be), and what was given.
PICTURE = np.zeros((576, 720, 3), dtype=np.uint8)
ARGUMENT_ERRORS = [
    (lambda: morvel.decode(SAMPLE, type=256), ValueError, r"^type must be from 0 to 255, not 256$"),
    (lambda: morvel.decode(SAMPLE, type=-1), ValueError, r"^type must be from 0 to 255, not -1$"),
    (lambda: morvel.decode(SAMPLE, type=2**70), ValueError, r"^type must be from 0 to 255, not 1180591620717411303424$"),
    (lambda: morvel.decode(SAMPLE, type=1.0), TypeError, r"^type must be an int, not float$"),
    (lambda: morvel.decode(SAMPLE, type=True), TypeError, r"^type must be an int, not bool$"),
    (lambda: morvel.decode(SAMPLE, depth=8), ValueError, r"^depth must be from 16 to 32, not 8$"),
    (lambda: morvel.decode(SAMPLE, depth=20), ValueError, r"^depth must be 16, 24 or 32, not 20$"),
    (lambda: morvel.decode(SAMPLE, width=5, height=100), ValueError, r"^width must be from 6 to 800, not 5$"),
    (lambda: morvel.decode(SAMPLE, width=100, height=601), ValueError, r"^height must be from 6 to 600, not 601$"),
    (lambda: morvel.decode(SAMPLE, width=720), ValueError, r"^give both width and height, or neither$"),
    (lambda: morvel.decode(12345), TypeError, r"^data must be a bytes-like object .*, not int$"),
    (lambda: morvel.Decoder().decode("text"), TypeError, r"^data must be a bytes-like object .*, not str$"),
    (lambda: morvel.encode(PICTURE, quality=180), ValueError, r"^quality must be from 0 to 100, not 180$"),
    (lambda: morvel.encode(PICTURE, quality=float("nan")), ValueError, r"^quality must be from 0 to 100, not nan$"),
    (lambda: morvel.encode(PICTURE, quality="high"), TypeError, r"^quality must be a number, not str$"),
    (lambda: morvel.Encoder(target_rate=0), ValueError, r"^target_rate must be above 0 and at most 24, not 0$"),
    (lambda: morvel.Encoder(target_rate=24.5), ValueError, r"^target_rate must be above 0 and at most 24, not 24.5$"),
    (lambda: morvel.encode(PICTURE, quality=50, target_rate=1.0), ValueError, r"^give quality or target_rate, not both$"),
    (lambda: morvel.encode(PICTURE.astype(np.float32)), TypeError, r"^picture must be of dtype uint8, not float32$"),
    (lambda: morvel.encode(PICTURE[:, :, :2]), ValueError, r"^picture must have the shape \(height, width, 3\), not \(576, 720, 2\)$"),
    (lambda: morvel.encode(PICTURE.tolist()), TypeError, r"^picture must be a numpy array \(height, width, 3\) of uint8, not list$"),
    (lambda: morvel.encode(PICTURE[:5, :5]), ValueError, r"^picture must be 6 to 800 pixels wide and 6 to 600 high, not 5 x 5$"),
    (lambda: morvel.read_wavelet_header(SAMPLE, offset=-1), ValueError, r"^offset must be from 0 to \d+, not -1$"),
    (lambda: morvel.read_wavelet_header(SAMPLE[:19]), ValueError, r"^a stream header at offset 0 needs 20 bytes, there are 19$"),
    (lambda: morvel.read_mini_header(bytes(64), count=-2), ValueError, r"^count must be from 0 to \d+, not -2$"),
    (lambda: morvel.read_mini_header(bytes(64), channel=-1), ValueError, r"^channel must be from 0 to 4294967295, not -1$"),
    (lambda: morvel.read_midi_header(bytes(17), offset=18), ValueError, r"^offset lies past the end of the data$"),
    (lambda: morvel.get_mini_header([], max_spans=0), ValueError, r"^max_spans must be from 1 to 4294967295, not 0$"),
    (lambda: morvel.ulaw_to_linear(bytes(3), swapped=True), ValueError, r"^swapped codes and samples come in groups of four, not 3$"),
    (lambda: morvel.linear_to_ulaw(np.zeros(4, dtype=np.int32)), TypeError, r"^samples must be of dtype int16$"),
    (lambda: morvel.ulaw_to_linear([1, 2]), TypeError, r"^codes must be a numpy array$"),
]


@pytest.mark.parametrize("call, kind, text", ARGUMENT_ERRORS, ids=range(len(ARGUMENT_ERRORS)))
def test_argument_errors_name_the_argument_and_its_range(call, kind, text):
    with pytest.raises(kind, match=text) as e:
        call()
    assert type(e.value) is kind  # never morvel.Error, which is for what the library refused


def test_numpy_integers_are_whole_numbers():
    assert morvel.decode(SAMPLE, type=np.uint8(1), depth=np.int64(32)).shape == (288, 360, 3)
    assert len(morvel.encode(PICTURE[:8, :8], quality=np.float32(50))) > 0


def test_mulaw_on_arrays():
    group = np.array([0, 4, -1, 32767], dtype=np.int16)
    assert morvel.linear_to_ulaw(group, swapped=True).tolist() == [0x80, 0x7E, 0xFE, 0xFF]
    assert morvel.linear_to_ulaw(group).tolist() == [0xFF, 0xFE, 0x7E, 0x80]
    codes = bytes([0x00, 0x80, 0xFF, 0x7F])
    assert morvel.ulaw_to_linear(codes, swapped=True).tolist() == [0, 0, 32124, -32124]
    assert morvel.ulaw_to_linear(np.frombuffer(codes, dtype=np.uint8)).tolist() == [-32124, 32124, 0, 0]
    # Every code but 0x7F (a second zero) comes back; any count in the plain order.
    every = np.array([c for c in range(256) if c != 0x7F], dtype=np.uint8)
    samples = morvel.ulaw_to_linear(every)
    assert samples.dtype == np.int16
    assert np.array_equal(morvel.linear_to_ulaw(samples), every)
    assert morvel.linear_to_ulaw(np.array([100, -100, 1000, -1000, 8000], dtype=np.int16)).tolist() == [
        0xF2, 0x72, 0xCE, 0x4E, 0xA0]
    with pytest.raises(ValueError, match="groups of four"):
        morvel.ulaw_to_linear(codes[:3], swapped=True)
    with pytest.raises(TypeError):
        morvel.linear_to_ulaw(np.zeros(4, dtype=np.int32))
    assert morvel.ulaw_to_linear(b"").size == 0


def test_record_readers_return_dicts():
    header = morvel.read_wavelet_header(SAMPLE)
    assert header["marker_is_a"] is True
    with pytest.raises(ValueError, match="needs 20 bytes"):
        morvel.read_wavelet_header(SAMPLE[:19])

    # A form-3 block header (version 0x30) with two field entries of 4 bytes.
    block = bytearray(44)
    block[13] = 0x30
    block[33] = 2
    block[36:40] = bytes([0xA1, 0x23, 0x00, 0x05])
    block[40:44] = bytes([0x00, 0x45, 0x00, 0x0F])
    info = morvel.read_block_info(bytes(block))
    assert (info["form"], info["length"], info["version"]) == (3, 44, 0x30)
    assert "mask_7" in info
    assert info["fields"] == [
        {"offset_high": 0, "offset_low": 0x123, "field_code": 5, "flag_byte": 0xA1},
        {"offset_high": 0, "offset_low": 0x045, "field_code": 15, "flag_byte": 0x00},
    ]
    with pytest.raises(ValueError, match="needs 44 bytes"):
        morvel.read_block_info(bytes(block[:43]))
    assert morvel.read_block_info(bytes(4) + bytes(block), offset=4) == info

    minis = bytearray(64)
    minis[28] = 0xC5
    records = morvel.read_mini_header(bytes(minis))
    assert len(records) == 2 and records[0]["top_bits"] == 0xC0
    minis[13] = 0x20  # form 2 has no top bits
    assert morvel.read_mini_header(bytes(minis), count=1)[0]["top_bits"] is None
    with pytest.raises(ValueError):
        morvel.read_mini_header(bytes(minis), count=3)

    index = (0).to_bytes(4, "big") + (10).to_bytes(4, "big") + bytes([7]) + (100).to_bytes(4, "big")
    index += (13).to_bytes(4, "big")
    midis = morvel.read_midi_header(index)
    assert midis["in_order"] is True and midis["highest_field"] == 13
    assert midis["records"] == [{"start": 0, "first_field": 10, "code": 7, "end": 100, "last_field": 13}]
    spans = morvel.get_mini_header(midis["records"])
    assert spans["fitted"] is True
    assert [(s["field_number"], s["start"], s["end"], s["last"]) for s in spans["spans"]] == [
        (10, 0, 25, False), (11, 25, 50, False), (12, 50, 75, False), (13, 75, 100, True)]
    assert morvel.get_mini_header(midis["records"], max_spans=3)["fitted"] is False


def test_version():
    assert morvel.__version__.count(".") == 2
