#!/usr/bin/env python3
"""Windowed runs under wine64, driven from outside by zt_ui_driver.exe in a Wine virtual
desktop (captions, a known work area): first the driver's own commands and the Note and
Settings windows on a small host window, then ZelmarTovani.exe against the sandbox's demo
scenario when that program is built. Screenshots with ImageMagick's `import` go to
build/screenshots/<step>.png. Needs an X display (the test command runs the Windows tests
inside xvfb-run) and the program's wine prefix."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

WINE = "/usr/lib/wine/wine64"
DESKTOP = "ZtDriver"
DESKTOP_SIZE = "1600x1000"
OPTS = None
XVFB = None


def win_path(host_path):
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


def wine_env():
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", os.path.join(os.environ.get("ZT_CACHE_DIR", os.path.expanduser(
        "~/.cache/zelmar-tovani")), "wineprefix"))
    env["WINEDEBUG"] = "-all"
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    env["WINEPATH"] = win_path(os.path.join(OPTS.windeps, "bin"))
    return env


def start_xvfb():
    """An X server of our own, larger than the virtual desktop, so that every window can be
    captured whole."""
    global XVFB
    r, w = os.pipe()
    XVFB = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(r)
    os.environ["DISPLAY"] = ":" + number.decode().strip()


def reg_add(key, name, value):
    subprocess.run([WINE, "reg", "add", key, "/v", name, "/d", value, "/f"], env=wine_env(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)


def use_virtual_desktop():
    """The driver (and so every program it starts) gets a virtual desktop of its own; the
    prefix's other programs keep theirs."""
    exe = os.path.basename(OPTS.driver)
    reg_add(r"HKCU\Software\Wine\AppDefaults" + "\\" + exe + r"\Explorer", "Desktop", DESKTOP)
    reg_add(r"HKCU\Software\Wine\Explorer\Desktops", DESKTOP, DESKTOP_SIZE)


class Driver:
    """zt_ui_driver.exe, one command a line."""

    def __init__(self):
        self.proc = subprocess.Popen([WINE, OPTS.driver], env=wine_env(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def send(self, *words):
        line = " ".join(str(w) for w in words)
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().decode("utf-8", "replace").rstrip("\r\n")
        if not answer:
            raise RuntimeError("the driver ended at: " + line)
        return answer

    def ok(self, *words):
        answer = self.send(*words)
        if not answer.startswith("ok"):
            raise AssertionError("%s -> %s" % (" ".join(str(w) for w in words), answer))
        return answer[3:]

    def lines(self, *words):
        head = self.ok(*words)
        out = []
        while True:
            line = self.proc.stdout.readline().decode("utf-8", "replace").rstrip("\r\n")
            if line == ".":
                return head, out
            out.append(line)

    def text(self, cls, control):
        return unescape(self.ok("text", cls, control))

    def close(self):
        try:
            self.send("quit")
        except (RuntimeError, BrokenPipeError):
            pass
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"r": "\r", "n": "\n", "t": "\t", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def screenshot(driver, cls, name):
    """The window's outer rectangle cut from the X screen (the virtual desktop sits at 0, 0)."""
    x, y, w, h = [int(v) for v in driver.ok("rect", cls).split()[:4]]
    os.makedirs(OPTS.screenshots, exist_ok=True)
    path = os.path.join(OPTS.screenshots, name + ".png")
    time.sleep(0.4)  # the last paint
    subprocess.run(["import", "-silent", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, max(x, 0), max(y, 0)),
                    "+repage", path], check=True, timeout=60)
    return path


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


HOST = "ZtDriverHost"
NOTE = "OrvanetTovaniNote"
SETTINGS = "OrvanetTovaniSettings"


class HostCase(unittest.TestCase):
    """The driver's reading, pressing and posting, and the secondary windows, on the host."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zt-driver-host-")
        self.url_log = os.path.join(self.root, "urls.txt")
        self.d = Driver()
        self.d.ok("env", "LOCALAPPDATA", win_path(self.root))
        self.d.ok("env", "ZT_URL_LOG", win_path(self.url_log))
        self.d.ok("start", '"%s"' % win_path(OPTS.host))
        self.d.ok("wait-window", HOST, 30)

    def tearDown(self):
        if self.d.send("wait-exit", 0).startswith("error"):
            self.d.send("close", HOST)
            self.d.send("wait-exit", 10)
        self.d.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def test_reads_controls_and_posts(self):
        d = self.d
        self.assertEqual(d.text(HOST, 1013), "data " + win_path(self.root))  # our LOCALAPPDATA, not Wine's
        sel, items = d.lines("combo", HOST, 1023)
        self.assertEqual((sel, items), ("1", ["All", "Pictures", "Tokens"]))
        _, cols = d.lines("columns", HOST, 1007)
        self.assertEqual(cols, ["Item", "Price", "Seller"])
        count, rows = d.lines("rows", HOST, 1007)
        self.assertEqual(count, "2")
        self.assertEqual(rows, ["Sally's picture\t0.0005\tsally", "SLY x300\t0.0003\tbruno"])
        d.ok("post", HOST, 0x8000 + 8, 5, 0)
        self.assertIn("app 8 5", d.ok("wait-text", HOST, 1013, 5, "app 8"))
        self.assertLess(float(d.ok("probe", HOST, 2000)), 500)
        self.assertEqual(d.ok("rect", HOST, 1050).split(), ["240", "60", "100", "34"])

    def test_notes(self):
        d = self.d
        d.ok("press", HOST, 1050)
        d.ok("wait-window", NOTE, 10)
        self.assertEqual(d.ok("title", NOTE), "Zelmar Tovani")
        self.assertEqual(d.text(NOTE, 1301), "success: the listing is posted.")
        self.assertEqual(d.text(NOTE, 1400), "txid")
        outer = [int(v) for v in d.ok("rect", NOTE).split()]
        self.assertEqual(outer[2:4], [760, 540])
        screenshot(d, NOTE, "driver-note")
        d.ok("press", NOTE, 1400)
        time.sleep(0.5)
        self.assertEqual(read_bytes(self.url_log).decode(), "https://whatsonchain.com/tx/"
                         "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b\n")
        d.ok("press", NOTE, 1302)
        d.ok("wait-gone", NOTE, 5)
        for press, status in [(1304, "confirmed"), (1302, "not confirmed")]:
            d.ok("press", HOST, 1051)
            d.ok("wait-window", NOTE, 10)
            self.assertEqual(d.text(NOTE, 1304), "Yes")
            if press == 1304:
                screenshot(d, NOTE, "driver-note-confirm")
            d.ok("press", NOTE, press)
            self.assertEqual(d.ok("wait-text", HOST, 1013, 5, status), status)

    def test_settings_theme_and_terms(self):
        d = self.d
        d.ok("press", HOST, 1011)
        d.ok("wait-window", SETTINGS, 10)
        self.assertEqual(d.ok("title", SETTINGS), "Settings")
        sel, items = d.lines("combo", SETTINGS, 1202)
        self.assertEqual((sel, items), ("0", ["Gold-Blue", "Forest", "Rose", "Gold"]))
        screenshot(d, SETTINGS, "driver-settings")
        d.ok("select", SETTINGS, 1202, 2)
        ui_json = os.path.join(self.root, "Orvanet", "tovani", "ui.json")
        want = b'{\n  "theme": "rose"\n}'
        for _ in range(50):
            if os.path.exists(ui_json) and read_bytes(ui_json) == want:
                break
            time.sleep(0.1)
        self.assertEqual(read_bytes(ui_json), want)
        time.sleep(0.5)
        self.assertEqual(d.ok("pixel", SETTINGS, 320, 10), "#12080c")  # rose slot 0
        self.assertEqual(d.ok("pixel", HOST, 680, 10), "#12080c")
        screenshot(d, HOST, "driver-host-rose")
        d.ok("press", SETTINGS, 1204)
        d.ok("wait-window", NOTE, 10)
        self.assertEqual(d.ok("title", NOTE), "Terms of Use")
        terms = d.text(NOTE, 1301)
        self.assertTrue(terms.startswith("Zelmar Tovani - Terms of Use\r\n\r\nZelmar Tovani (ZT) is a first-party"))
        self.assertTrue(terms.endswith("Software is provided as-is.\r\n"))
        self.assertEqual(terms.count("\r\n\r\n"), 4)
        self.assertEqual(d.ok("pixel", NOTE, 10, 20), "#240c16")  # rose caption band, slot 11
        screenshot(d, NOTE, "driver-terms-rose")
        d.ok("press", SETTINGS, 1203)
        d.ok("wait-gone", SETTINGS, 5)

    def test_close_ends_with_zero(self):
        self.d.ok("close", HOST)
        self.assertEqual(self.d.ok("wait-exit", 5), "0")


def main():
    global OPTS
    p = argparse.ArgumentParser()
    p.add_argument("--driver", required=True)
    p.add_argument("--host", required=True)
    p.add_argument("--program", default="")
    p.add_argument("--windeps", required=True)
    p.add_argument("--screenshots", required=True)
    p.add_argument("--sandbox-run", default="")
    p.add_argument("--kelvo", default="")
    OPTS, rest = p.parse_known_args()
    start_xvfb()
    try:
        use_virtual_desktop()
        result = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False).result
    finally:
        subprocess.run([WINE.replace("wine64", "wineserver64"), "-w"], env=wine_env(), timeout=120)
        XVFB.terminate()
        XVFB.wait(10)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
