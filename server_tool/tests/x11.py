"""The few Xlib calls the tests need that no command-line tool offers, through ctypes."""

import ctypes
import time
from ctypes import POINTER, Structure, Union, byref, c_char_p, c_int, c_long, c_ubyte
from ctypes import c_ulong, c_void_p

_xlib = ctypes.CDLL("libX11.so.6")

Window = c_ulong
Atom = c_ulong

MAP_NOTIFY = 19
SELECTION_NOTIFY = 31
CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
CURRENT_TIME = 0
ANY_PROPERTY_TYPE = 0


class _ClientMessage(Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                ("display", c_void_p), ("window", Window), ("message_type", Atom),
                ("format", c_int), ("data", c_long * 5)]


class _MapNotify(Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                ("display", c_void_p), ("event", Window), ("window", Window),
                ("override_redirect", c_int)]


class _SelectionNotify(Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                ("display", c_void_p), ("requestor", Window), ("selection", Atom),
                ("target", Atom), ("property", Atom), ("time", c_ulong)]


class _Event(Union):
    _fields_ = [("type", c_int), ("xclient", _ClientMessage), ("xmap", _MapNotify),
                ("xselection", _SelectionNotify), ("pad", c_long * 24)]


_xlib.XOpenDisplay.restype = c_void_p
_xlib.XOpenDisplay.argtypes = [c_char_p]
_xlib.XCloseDisplay.argtypes = [c_void_p]
_xlib.XDefaultRootWindow.restype = Window
_xlib.XDefaultRootWindow.argtypes = [c_void_p]
_xlib.XInternAtom.restype = Atom
_xlib.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
_xlib.XSelectInput.argtypes = [c_void_p, Window, c_long]
_xlib.XSendEvent.argtypes = [c_void_p, Window, c_int, c_long, POINTER(_Event)]
_xlib.XFlush.argtypes = [c_void_p]
_xlib.XSync.argtypes = [c_void_p, c_int]
_xlib.XPending.argtypes = [c_void_p]
_xlib.XNextEvent.argtypes = [c_void_p, POINTER(_Event)]
_xlib.XCreateSimpleWindow.restype = Window
_xlib.XCreateSimpleWindow.argtypes = [c_void_p, Window, c_int, c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, c_ulong, c_ulong]
_xlib.XConvertSelection.argtypes = [c_void_p, Atom, Atom, Atom, Window, c_ulong]
_xlib.XGetWindowProperty.argtypes = [c_void_p, Window, Atom, c_long, c_long, c_int, Atom,
                                     POINTER(Atom), POINTER(c_int), POINTER(c_ulong),
                                     POINTER(c_ulong), POINTER(POINTER(c_ubyte))]
_xlib.XFree.argtypes = [c_void_p]
_xlib.XSetSelectionOwner.argtypes = [c_void_p, Atom, Window, c_ulong]
_xlib.XChangeProperty.argtypes = [c_void_p, Window, Atom, Atom, c_int, c_int, c_char_p, c_int]

PROP_MODE_REPLACE = 0


def _padded(data):
    return data + b"\0" * (-len(data) % 4)


def xsettings(strings):
    """The XSETTINGS wire format (little-endian) of settings whose values are texts."""
    body = b""
    for name, value in strings.items():
        body += (b"\1\0" + len(name).to_bytes(2, "little") + _padded(name.encode())
                 + (0).to_bytes(4, "little") + len(value).to_bytes(4, "little")
                 + _padded(value.encode()))
    return b"\0\0\0\0" + (0).to_bytes(4, "little") + len(strings).to_bytes(4, "little") + body


class Display:
    """A connection of the test's own to the X server named by $DISPLAY."""

    def __init__(self):
        self._display = _xlib.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("cannot open the X display")
        self._root = _xlib.XDefaultRootWindow(self._display)

    def close(self):
        _xlib.XCloseDisplay(self._display)

    def _atom(self, name):
        return _xlib.XInternAtom(self._display, name.encode(), 0)

    def _events(self):
        event = _Event()
        while _xlib.XPending(self._display):
            _xlib.XNextEvent(self._display, byref(event))
            yield event

    def watch_top_level_maps(self):
        """From now on, remember every top-level window that gets mapped."""
        _xlib.XSelectInput(self._display, self._root, SUBSTRUCTURE_NOTIFY_MASK)
        _xlib.XSync(self._display, 0)

    def mapped_top_level_windows(self):
        """Windows mapped since watch_top_level_maps(), up to this round trip."""
        _xlib.XSync(self._display, 0)
        return [e.xmap.window for e in self._events() if e.type == MAP_NOTIFY]

    def request_close(self, window):
        """What a window manager sends when the user closes a window from its frame."""
        event = _Event()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self._atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self._atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = CURRENT_TIME
        _xlib.XSendEvent(self._display, window, 0, 0, byref(event))
        _xlib.XFlush(self._display)

    def publish_settings(self, strings):
        """Acts as the display's settings manager, as any program on it may, publishing
        `strings` (name -> text) to every GTK program that opens the display."""
        owner = _xlib.XCreateSimpleWindow(self._display, self._root, 0, 0, 1, 1, 0, 0, 0)
        data = xsettings(strings)
        settings = self._atom("_XSETTINGS_SETTINGS")
        _xlib.XChangeProperty(self._display, owner, settings, settings, 8, PROP_MODE_REPLACE,
                              data, len(data))
        _xlib.XSetSelectionOwner(self._display, self._atom("_XSETTINGS_S0"), owner, CURRENT_TIME)
        _xlib.XSync(self._display, 0)

    def primary_selection(self, timeout=10.0):
        """The text selected in some window, as UTF-8 bytes."""
        requestor = _xlib.XCreateSimpleWindow(self._display, self._root, 0, 0, 1, 1, 0, 0, 0)
        target = self._atom("UTF8_STRING")
        into = self._atom("KEST_TEST_SELECTION")
        _xlib.XConvertSelection(self._display, self._atom("PRIMARY"), target, into, requestor,
                                CURRENT_TIME)
        _xlib.XFlush(self._display)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for event in self._events():
                if event.type == SELECTION_NOTIFY and event.xselection.requestor == requestor:
                    return self._take_property(requestor, event.xselection.property)
            time.sleep(0.02)
        raise TimeoutError("no answer to the selection request")

    def _take_property(self, window, prop):
        if prop == 0:
            return None  # nothing selected
        kind, unit, count, left = Atom(), c_int(), c_ulong(), c_ulong()
        data = POINTER(c_ubyte)()
        _xlib.XGetWindowProperty(self._display, window, prop, 0, 1 << 16, 1, ANY_PROPERTY_TYPE,
                                 byref(kind), byref(unit), byref(count), byref(left),
                                 byref(data))
        text = ctypes.string_at(data, count.value) if data else b""
        if data:
            _xlib.XFree(data)
        return text
