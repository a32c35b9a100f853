"""The start of a small Wayland client spoken through libwayland-client with ctypes, for the
tests' input devices that a desktop offers only as a protocol of its own (sway's virtual
pointer, KWin's fake input). The client runs as a script of its own inside the session, as
the session's user: CLIENT is its first part, the caller's own steps follow it."""

CLIENT = r'''
import ctypes, sys, time
wl = ctypes.CDLL("libwayland-client.so.0")

class Message(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("signature", ctypes.c_char_p),
                ("types", ctypes.POINTER(ctypes.c_void_p))]

class Interface(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("version", ctypes.c_int),
                ("method_count", ctypes.c_int), ("methods", ctypes.POINTER(Message)),
                ("event_count", ctypes.c_int), ("events", ctypes.POINTER(Message))]

nulls = (ctypes.c_void_p * 5)()
def interface(name, version, requests):
    """An interface of requests only, as (name, signature) pairs; the methods are kept."""
    methods = (Message * len(requests))(*[Message(n.encode(), s, nulls) for n, s in requests])
    return Interface(name, version, len(requests), methods, 0, None), methods

wl.wl_display_connect.restype = ctypes.c_void_p
wl.wl_display_connect.argtypes = [ctypes.c_char_p]
wl.wl_proxy_marshal_flags.restype = ctypes.c_void_p
wl.wl_proxy_add_listener.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
wl.wl_display_roundtrip.argtypes = [ctypes.c_void_p]
wl.wl_display_flush.argtypes = [ctypes.c_void_p]
registry_interface = ctypes.c_void_p.in_dll(wl, "wl_registry_interface")

display = wl.wl_display_connect(None)
if not display:
    sys.exit("no compositor")

def bind(wanted, max_version):
    """The compositor's global of the interface wanted (up to max_version) and its version;
    ends the script when the compositor offers none."""
    registry = wl.wl_proxy_marshal_flags(ctypes.c_void_p(display), ctypes.c_uint32(1),
                                         ctypes.byref(registry_interface), ctypes.c_uint32(1),
                                         ctypes.c_uint32(0), None)
    found = {}
    GLOBAL = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32,
                              ctypes.c_char_p, ctypes.c_uint32)
    REMOVE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32)
    def on_global(data, registry, name, iface, version):
        if iface == wanted.name:
            found.update(name=name, version=version)
    callbacks = (GLOBAL(on_global), REMOVE(lambda *args: None))
    listener = (ctypes.c_void_p * 2)(*[ctypes.cast(c, ctypes.c_void_p) for c in callbacks])
    wl.wl_proxy_add_listener(registry, listener, None)
    wl.wl_display_roundtrip(display)
    if "name" not in found:
        sys.exit("the compositor offers no " + wanted.name.decode())
    version = min(found["version"], max_version)
    proxy = wl.wl_proxy_marshal_flags(ctypes.c_void_p(registry), ctypes.c_uint32(0),
                                      ctypes.byref(wanted), ctypes.c_uint32(version),
                                      ctypes.c_uint32(0), ctypes.c_uint32(found["name"]),
                                      wanted.name, ctypes.c_uint32(version), None)
    return proxy, version

def send(proxy, opcode, version, *args, new=None):
    """Sends a request; with new, the interface of the object it makes, which it returns."""
    return wl.wl_proxy_marshal_flags(ctypes.c_void_p(proxy), ctypes.c_uint32(opcode),
                                     ctypes.byref(new) if new else None,
                                     ctypes.c_uint32(version), ctypes.c_uint32(0), *args)
'''
