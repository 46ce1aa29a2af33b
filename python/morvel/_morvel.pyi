"""Types of the extension module morvel._morvel; morvel re-exports all of it. The dicts that the
functions return are described by the TypedDicts below (names with a leading underscore: they exist
for type checkers only)."""
from typing import Any, Literal, Optional, TypedDict, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

# Anything that offers a contiguous buffer: bytes, bytearray, memoryview, a
# numpy array.
_Buffer = Union[bytes, bytearray, memoryview, npt.NDArray[Any]]
_Picture = npt.NDArray[np.uint8]
# Y, U and V: uint8 at 8 bits, uint16 at 9 to 16.
_Planes = tuple[npt.NDArray[Any], npt.NDArray[Any], npt.NDArray[Any]]

class _FieldOutcome(TypedDict):
    code: int
    band_position: int
    truncated_band_position: int

class _Outcome(TypedDict):
    status: int
    text: str
    width: int
    height: int
    full_frame: bool
    fields: list[_FieldOutcome]
    bitmap_written: bool
    truncated: bool

class Error(Exception):
    """What libmorvel refused or could not decode; str() is the outcome's sentence, .status the status and
    .outcome (for decodes) the whole outcome."""

    status: int
    outcome: Optional[_Outcome]

class DamagedPictureWarning(UserWarning):
    """A picture was decoded damaged: a band's data was cut short, or a full frame was kept without its second
    field."""

class Decoder:
    """A decoder of its own: reuse it for many fields; one per thread."""

    def __init__(self) -> None: ...
    @overload
    def decode(
        self,
        data: _Buffer,
        type: int = 0,
        depth: int = 24,
        *,
        width: Optional[int] = None,
        height: Optional[int] = None,
        native_order: bool = False,
        keep_partial: bool = False,
        planes: Literal[False] = False,
        bits: int = 8,
    ) -> _Picture:
        """Decodes the words of one picture into an array (height, width, 3) of uint8, red, green, blue, top row
        first."""
    @overload
    def decode(
        self,
        data: _Buffer,
        type: int = 0,
        depth: int = 24,
        *,
        width: Optional[int] = None,
        height: Optional[int] = None,
        native_order: bool = False,
        keep_partial: bool = False,
        planes: Literal[True],
        bits: int = 8,
    ) -> _Planes:
        """Decodes the words of one picture into its Y, U and V samples: y (height, width), u and v (height,
        (width + 1) // 2), uint8 at 8 bits, uint16 at 9 to 16."""
    @property
    def last_outcome(self) -> Optional[_Outcome]:
        """The outcome of the last decode, as a dict, or None."""

@overload
def decode(
    data: _Buffer,
    type: int = 0,
    depth: int = 24,
    *,
    width: Optional[int] = None,
    height: Optional[int] = None,
    native_order: bool = False,
    keep_partial: bool = False,
    planes: Literal[False] = False,
    bits: int = 8,
) -> _Picture:
    """Decodes one picture with a decoder of its own: see Decoder.decode."""
@overload
def decode(
    data: _Buffer,
    type: int = 0,
    depth: int = 24,
    *,
    width: Optional[int] = None,
    height: Optional[int] = None,
    native_order: bool = False,
    keep_partial: bool = False,
    planes: Literal[True],
    bits: int = 8,
) -> _Planes:
    """Decodes one picture's Y, U and V samples with a decoder of its own: see Decoder.decode."""

class Encoder:
    """An encoder for a sequence of pictures: at a quality, or at a target rate whose rate control learns from
    each picture."""

    def __init__(
        self,
        *,
        quality: Optional[float] = None,
        target_rate: Optional[float] = None,
        native_order: bool = False,
        tune: str = "perceptual",
    ) -> None: ...
    def encode(self, picture: Union[_Picture, _Planes], *, bits: Optional[int] = None) -> bytes:
        """The words of a field file for an array (height, width, 3) of uint8, or for 4:2:2 planes (y, u, v)
        of uint8, or of uint16 with bits (9 to 16)."""

def encode(
    picture: Union[_Picture, _Planes],
    *,
    quality: Optional[float] = None,
    target_rate: Optional[float] = None,
    native_order: bool = False,
    tune: str = "perceptual",
    bits: Optional[int] = None,
) -> bytes:
    """Encodes an array (height, width, 3) of uint8, or 4:2:2 planes (y, u, v), into the words of a field
    file."""

class _WaveletHeader(TypedDict):
    marker_is_a: bool
    value_a: int
    value_b: int
    value_c: int
    value_d: int

def read_wavelet_header(data: _Buffer, offset: int = 0) -> _WaveletHeader:
    """The 20-byte stream header at offset."""

class _FieldEntry(TypedDict):
    offset_high: int
    offset_low: int
    field_code: int
    flag_byte: int

# Masks 3, 4, 6 and 7 are present for forms 3 and 4 only.
class _BlockInfo(TypedDict, total=False):
    form: int
    length: int
    version: int
    word_0: int
    word_1: int
    word_2: int
    mask_1: int
    mask_2: int
    mask_3: int
    mask_4: int
    mask_5: int
    mask_6: int
    mask_7: int
    form_code: int
    state_bits: int
    number_a: int
    number_b: int
    flag: int
    fields: list[_FieldEntry]

def read_block_info(data: _Buffer, offset: int = 0) -> _BlockInfo:
    """The block header at offset: its form, length, fields and field entries."""

class _MiniHeader(TypedDict):
    word_0: int
    word_1: int
    word_2: int
    word_3: int
    in_mask_1: bool
    mask_flags: int
    top_bits: Optional[int]

def read_mini_header(
    data: _Buffer, channel: int = 0, count: Optional[int] = None, offset: int = 0
) -> list[_MiniHeader]:
    """32-byte block summaries for one channel."""

class _MidiRecord(TypedDict):
    start: int
    first_field: int
    code: int
    end: int
    last_field: int

class _MidiHeaders(TypedDict):
    in_order: bool
    highest_field: int
    records: list[_MidiRecord]

def read_midi_header(data: _Buffer, count: Optional[int] = None, offset: int = 0) -> _MidiHeaders:
    """17-byte index records: in_order, highest_field and the records."""

class _FieldSpan(TypedDict):
    field_number: int
    start: int
    end: int
    code: int
    last: bool

class _FieldSpans(TypedDict):
    fitted: bool
    spans: list[_FieldSpan]

def get_mini_header(records: list[_MidiRecord], max_spans: int = 1000000) -> _FieldSpans:
    """The position range of every field of the index records, at most max_spans."""

def ulaw_to_linear(codes: _Buffer, swapped: bool = False) -> npt.NDArray[np.int16]:
    """Mu-law codes to 16-bit samples."""

def linear_to_ulaw(samples: npt.NDArray[np.int16], swapped: bool = False) -> npt.NDArray[np.uint8]:
    """16-bit samples to mu-law codes."""
