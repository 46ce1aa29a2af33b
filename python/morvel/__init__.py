"""Decoder and encoder of wavelet-coded video fields, readers of the recording
files' records and G.711 mu-law audio, over libmorvel.

Pictures are numpy arrays of shape (height, width, 3) and dtype uint8: red,
green, blue, top row first. What the library refuses or cannot decode raises
morvel.Error, whose text is the outcome's sentence; a picture decoded damaged
warns with morvel.DamagedPictureWarning. Arguments outside their range raise
ValueError, arguments of the wrong kind TypeError.

    import morvel
    picture = morvel.decode(open("seeding_720x576.field", "rb").read())
    field = morvel.encode(picture, quality=80)
"""
from ._morvel import *  # noqa: F401,F403  (the extension's names are the package's)
from ._morvel import __version__  # noqa: F401
