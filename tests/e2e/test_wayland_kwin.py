"""The hotkey on a KDE Plasma compositor (headless KWin 5.27): taken through the desktop's
GlobalShortcuts portal and pressed on KWin's own keyboard (its fake input, as a remote
keyboard would type)."""
import os
import unittest

from gnome import Session
from pictaro import wait_for

session = Session("keys", service="kwin")

# Evdev key codes, as KWin's fake input takes them.
CTRL, SHIFT, F9 = 29, 42, 67
SHIFT_BIT, CTRL_BIT = 0x2000, 0x4000


def setUpModule():
    session.start()
    unittest.addModuleCleanup(session.stop)


class GlobalShortcutsTest(unittest.TestCase):
    def setUp(self):
        session.clear(session.desktop)
        # KDE's screenshot portal writes into Pictures, which must exist.
        session.make_folder(session.pictures)

    def settings(self, values):
        session.write_hive(values)

    def press(self, *keys):
        result = session.run("/usr/bin/python3", "-c", FAKE_KEYS, *map(str, keys))
        if result.returncode != 0:
            raise AssertionError("the keys were not pressed: " + result.stderr)

    def captures(self):
        return sorted(n for n in os.listdir(session.desktop) if n.startswith("P-"))

    def test_the_desktop_binds_the_hotkey_and_its_press_captures(self):
        self.settings({"language": "en", "hotkey": CTRL_BIT | SHIFT_BIT | 0x78})  # Ctrl+Shift+F9
        program = session.popen(session.bin, "/start", stdout=open(os.devnull, "w"),
                                stderr=open(os.devnull, "w"))
        self.addCleanup(lambda: (session.run(session.bin, "/uninst", timeout=20),
                                 program.wait(timeout=20)))

        # The key is bound once the program has asked the portal: pressed until the capture
        # comes, as a user presses again a key that did nothing the first time.
        def captured():
            self.press(CTRL, SHIFT, F9)
            try:
                return wait_for(lambda: self.captures(), timeout=5,
                                what="a capture by the key")
            except AssertionError:
                return None
        self.assertEqual(wait_for(captured, timeout=60, interval=0.5,
                                  what="the desktop's shortcut to capture"), ["P-001.png"])
        self.assertIsNone(program.poll())

        # The next press, once the first capture is done, captures again.
        self.press(CTRL, SHIFT, F9)
        wait_for(lambda: self.captures() == ["P-001.png", "P-002.png"], timeout=30,
                 what="the second press's capture")


# Presses evdev key codes in argv together through org_kde_kwin_fake_input (version 4),
# spoken through libwayland-client: authenticate is opcode 0, keyboard_key 10.
FAKE_KEYS = r'''
import ctypes, sys, time
wl = ctypes.CDLL("libwayland-client.so.0")

class Message(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("signature", ctypes.c_char_p),
                ("types", ctypes.POINTER(ctypes.c_void_p))]

class Interface(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("version", ctypes.c_int),
                ("method_count", ctypes.c_int), ("methods", ctypes.POINTER(Message)),
                ("event_count", ctypes.c_int), ("events", ctypes.POINTER(Message))]

REQUESTS = [("authenticate", b"ss"), ("pointer_motion", b"ff"), ("button", b"uu"),
            ("axis", b"uf"), ("touch_down", b"2uff"), ("touch_motion", b"2uff"),
            ("touch_up", b"2u"), ("touch_cancel", b"2"), ("touch_frame", b"2"),
            ("pointer_motion_absolute", b"3ff"), ("keyboard_key", b"4uu")]
nulls = (ctypes.c_void_p * 3)()
methods = (Message * len(REQUESTS))(*[Message(n.encode(), s, nulls) for n, s in REQUESTS])
fake_input = Interface(b"org_kde_kwin_fake_input", 4, len(REQUESTS), methods, 0, None)

wl.wl_display_connect.restype = ctypes.c_void_p
wl.wl_display_connect.argtypes = [ctypes.c_char_p]
wl.wl_proxy_marshal_flags.restype = ctypes.c_void_p
wl.wl_proxy_add_listener.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
wl.wl_display_roundtrip.argtypes = [ctypes.c_void_p]
registry_interface = ctypes.c_void_p.in_dll(wl, "wl_registry_interface")

display = wl.wl_display_connect(None)
if not display:
    sys.exit("no compositor")
registry = wl.wl_proxy_marshal_flags(ctypes.c_void_p(display), ctypes.c_uint32(1),
                                     ctypes.byref(registry_interface), ctypes.c_uint32(1),
                                     ctypes.c_uint32(0), None)
found = {}
GLOBAL = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32,
                          ctypes.c_char_p, ctypes.c_uint32)
REMOVE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32)
def on_global(data, registry, name, interface, version):
    if interface == b"org_kde_kwin_fake_input":
        found.update(name=name, version=version)
callbacks = (GLOBAL(on_global), REMOVE(lambda *args: None))
listener = (ctypes.c_void_p * 2)(*[ctypes.cast(c, ctypes.c_void_p) for c in callbacks])
wl.wl_proxy_add_listener(registry, listener, None)
wl.wl_display_roundtrip(display)
if "name" not in found:
    sys.exit("the compositor offers no fake input")
version = min(found["version"], 4)
device = wl.wl_proxy_marshal_flags(ctypes.c_void_p(registry), ctypes.c_uint32(0),
                                   ctypes.byref(fake_input), ctypes.c_uint32(version),
                                   ctypes.c_uint32(0), ctypes.c_uint32(found["name"]),
                                   fake_input.name, ctypes.c_uint32(version), None)

def request(opcode, *args):
    wl.wl_proxy_marshal_flags(ctypes.c_void_p(device), ctypes.c_uint32(opcode), None,
                              ctypes.c_uint32(version), ctypes.c_uint32(0), *args)
    wl.wl_display_roundtrip(display)

request(0, ctypes.c_char_p(b"Pictaro tests"), ctypes.c_char_p(b"the tests' key presses"))
keys = [int(k) for k in sys.argv[1:]]
for state, order in ((1, keys), (0, list(reversed(keys)))):
    for key in order:
        request(10, ctypes.c_uint32(key), ctypes.c_uint32(state))
        time.sleep(0.05)
'''


if __name__ == "__main__":
    unittest.main()
