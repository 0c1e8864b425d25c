#!/usr/bin/env python3
"""Helpers of scripts/window-test.sh that the command-line X tools do not cover.

  window-test.py intern-atoms
      Creates the window-manager atoms on the X server ($DISPLAY). The framework looks them up
      without creating them when it opens the display, so on a bare Xvfb without a window manager
      a window would not take WM_DELETE_WINDOW unless they already exist.
  window-test.py close WINDOW_ID
      Asks a window to close as a window manager's close button does (a WM_DELETE_WINDOW client
      message), so the application runs its own close handling.
  window-test.py check SETTINGS_FILE EXPECTATIONS
      Reads the plug-in state the Standalone saved ("filterState" in its settings file), and checks
      it against the drags the test made (JSON: token_from, token_to, microphone_from,
      microphone_to, in editor pixels). Prints one line saying what failed and exits 1 on failure.

Only the Python standard library and libX11 (through ctypes) are used.
"""

import ctypes
import ctypes.util
import json
import math
import struct
import sys
import xml.etree.ElementTree as ElementTree

# --------------------------------------------------------------------------------------------------
# X11


def open_display():
    """Opens $DISPLAY with libX11; returns the library and the display pointer."""
    path = ctypes.util.find_library("X11")
    if path is None:
        sys.exit("window-test.py: libX11 not found")
    x11 = ctypes.CDLL(path)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("window-test.py: cannot open the X display")
    return x11, display


WINDOW_MANAGER_ATOMS = (b"WM_PROTOCOLS", b"WM_DELETE_WINDOW", b"WM_TAKE_FOCUS", b"WM_STATE")


def intern_atoms():
    x11, display = open_display()
    for name in WINDOW_MANAGER_ATOMS:
        x11.XInternAtom(display, name, 0)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33


def close_window(window):
    x11, display = open_display()
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    sent = x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    if not sent:
        sys.exit("window-test.py: could not send WM_DELETE_WINDOW to window %d" % window)


# --------------------------------------------------------------------------------------------------
# The saved state

# The framework's MemoryBlock::toBase64Encoding: "<size>.<chars>", each character carrying six bits
# of a little-endian bit stream, in its own alphabet.
BASE64_ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

# AudioProcessor::copyXmlToBinary: this number, the text length, then the XML text.
XML_MAGIC = 0x21324356


def decode_memory_block(text):
    size_text, dot, chars = text.partition(".")
    if not dot or not size_text.isdigit():
        raise ValueError("not a base64-encoded memory block")
    size = int(size_text)
    value = 0
    for i, char in enumerate(chars):
        digit = BASE64_ALPHABET.find(char)
        if digit < 0:
            raise ValueError("unexpected character %r" % char)
        value |= digit << (6 * i)
    return (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def state_from_blob(blob):
    if len(blob) < 9:
        raise ValueError("state blob too short")
    magic, length = struct.unpack_from("<II", blob, 0)
    if magic != XML_MAGIC:
        raise ValueError("state blob is not the framework's XML wrapper")
    return ElementTree.fromstring(blob[8 : 8 + length].decode("utf-8"))


# Where the editor shows a stage position (x, depth) at zoom 1 without pan: the stage rectangle
# (226, 184, 666, 430) less 46 px at each side and 40 px at top and bottom, the back row 28 %
# narrower than the front.
STAGE_CENTRE_X = 226.0 + 666.0 / 2.0
FRONT_Y = 184.0 + 430.0 - 40.0
BACK_Y = 184.0 + 40.0
FRONT_HALF_WIDTH = 666.0 / 2.0 - 46.0
BACK_NARROWING = 0.28


def stage_to_editor(x, depth):
    half_width = FRONT_HALF_WIDTH * (1.0 - BACK_NARROWING * depth)
    return (STAGE_CENTRE_X + x * half_width, FRONT_Y - depth * (FRONT_Y - BACK_Y))


def microphone_to_editor(mic_x, mic_y, size):
    """The microphone marker stands where a token at x = micX / (size * 18 * 0.42) and
    depth = (micY - 1) / (size * 25 - 6) would."""
    return stage_to_editor(mic_x / (size * 18.0 * 0.42), (mic_y - 1.0) / (size * 25.0 - 6.0))


# Defaults of the parameters the test moves, before any change.
DEFAULTS = {"x": -0.65, "depth": 0.22, "micX": 0.0, "micY": 0.0}

# How far in editor pixels a saved position may lie from where the mouse let it go.
TOLERANCE_PIXELS = 3.0


def check(settings_path, expectations_json):
    expected = json.loads(expectations_json)
    settings = ElementTree.parse(settings_path).getroot()
    encoded = None
    for value in settings.iter("VALUE"):
        if value.get("name") == "filterState":
            encoded = value.get("val")
    if not encoded:
        return "no filterState in " + settings_path

    state = state_from_blob(decode_memory_block(encoded))
    parameters = {p.get("id"): float(p.get("value")) for p in state.iter("PARAM")}
    for name in ("x", "depth", "micX", "micY", "size"):
        if name not in parameters:
            return "the saved state has no parameter " + name

    x, depth = parameters["x"], parameters["depth"]
    mic_x, mic_y = parameters["micX"], parameters["micY"]
    print("saved: x %.4f depth %.4f micX %.4f micY %.4f liveView %s"
          % (x, depth, mic_x, mic_y, state.get("liveView")))

    token_from, token_to = expected["token_from"], expected["token_to"]
    # Screen y grows downwards, depth grows towards the back.
    if math.copysign(1.0, x - DEFAULTS["x"]) != math.copysign(1.0, token_to[0] - token_from[0]) \
            or abs(x - DEFAULTS["x"]) < 0.05:
        return "the token drag did not move x the way of the drag (x = %.4f)" % x
    if math.copysign(1.0, depth - DEFAULTS["depth"]) != math.copysign(1.0, token_from[1] - token_to[1]) \
            or abs(depth - DEFAULTS["depth"]) < 0.05:
        return "the token drag did not move depth the way of the drag (depth = %.4f)" % depth
    shown = stage_to_editor(x, depth)
    if math.dist(shown, token_to) > TOLERANCE_PIXELS:
        return "the token was saved at editor (%.1f, %.1f), not where it was dropped (%d, %d)" \
            % (shown[0], shown[1], token_to[0], token_to[1])

    mic_from, mic_to = expected["microphone_from"], expected["microphone_to"]
    if mic_x == DEFAULTS["micX"] or mic_y == DEFAULTS["micY"]:
        return "the microphone drag did not change micX and micY (%.4f, %.4f)" % (mic_x, mic_y)
    if math.copysign(1.0, mic_x) != math.copysign(1.0, mic_to[0] - mic_from[0]):
        return "the microphone drag moved micX the wrong way (micX = %.4f)" % mic_x
    if math.copysign(1.0, mic_y) != math.copysign(1.0, mic_from[1] - mic_to[1]):
        return "the microphone drag moved micY the wrong way (micY = %.4f)" % mic_y
    shown = microphone_to_editor(mic_x, mic_y, parameters["size"])
    if math.dist(shown, mic_to) > TOLERANCE_PIXELS:
        return "the microphone was saved at editor (%.1f, %.1f), not where it was dropped (%d, %d)" \
            % (shown[0], shown[1], mic_to[0], mic_to[1])

    if state.get("liveView") not in ("0", "false"):
        return "the editor was not left in layout mode (liveView = %r)" % state.get("liveView")
    return None


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "intern-atoms":
        intern_atoms()
    elif len(sys.argv) == 3 and sys.argv[1] == "close":
        close_window(int(sys.argv[2], 0))
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        try:
            failure = check(sys.argv[2], sys.argv[3])
        except (OSError, ValueError, ElementTree.ParseError) as error:
            failure = "cannot read the saved state: %s" % error
        if failure:
            print(failure)
            sys.exit(1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
