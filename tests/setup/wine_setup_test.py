#!/usr/bin/env python3
"""The setup program under wine64, in a fresh temporary prefix: silent installs, upgrades and
removals judged by the files, registry values and shortcuts they leave, and windowed runs
driven by zt_setup_driver.exe with screenshots. Needs an X display (the test command runs
the Windows tests inside xvfb-run)."""
import argparse
import math
import os
import pwd
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
PRODUCT = "Zelmar Tovani"
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + PRODUCT
FILES = ["ZelmarTovani.exe", "libcrypto-3-x64.dll", "libcurl.dll", "z.dll"]
COPY = "ZelmarTovaniSetup.exe"
OPTS = None  # command-line options, set in main()
WINE_ENV = None  # the module's prefix, booted once (setUpModule)
XVFB = None


def start_xvfb():
    """An X server of our own, taller than the 144-DPI window (1,230 px of client area)."""
    global XVFB
    r, w = os.pipe()
    XVFB = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1440x24", "-nolisten", "tcp"],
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


def setUpModule():
    global WINE_ENV
    start_xvfb()
    root = tempfile.mkdtemp(prefix="zt-setup-wine-")
    WINE_ENV = Wine(root)
    WINE_ENV.boot()


def tearDownModule():
    WINE_ENV.wait_server()
    shutil.rmtree(WINE_ENV.root, ignore_errors=True)
    if XVFB:
        XVFB.terminate()
        XVFB.wait(10)


class Wine:
    """One fresh prefix with its own home folder, so that nothing lands outside it."""

    def __init__(self, root, uid=None):
        self.root = root
        self.prefix = os.path.join(root, "prefix")
        self.home = os.path.join(root, "home")
        self.uid = uid
        os.makedirs(self.home, exist_ok=True)
        user = pwd.getpwuid(uid if uid is not None else os.getuid()).pw_name
        self.users = os.path.join(self.prefix, "drive_c", "users", user)
        self.env = dict(os.environ)
        for name in ("WINEPATH", "WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"):
            self.env.pop(name, None)
        self.env.update(WINEPREFIX=self.prefix, HOME=self.home, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=", USER=user)
        # The release setup carries the real program, which loads the book and checks for an
        # update as it opens: every service at a loopback port where nothing listens.
        closed = "http://127.0.0.1:9"
        self.env["ZT_LOOPBACK_ENDPOINTS"] = ",".join(
            f"{name}={closed}" for name in ("home", "woc", "onesat", "arc", "product"))

    def _cmd(self, args):
        if self.uid is None:
            return args
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.uid}", "--clear-groups"] + args

    def boot(self):
        self.run(["wineboot", "-i"], timeout=300)
        self.wait_server()
        # Wine links the user's shell folders to the home folder; real folders keep every
        # shortcut inside the prefix, where the tests look for them.
        for name in os.listdir(self.users):
            p = os.path.join(self.users, name)
            if os.path.islink(p):
                os.unlink(p)
                os.makedirs(p)

    def wait_server(self):
        subprocess.run(self._cmd([WINESERVER, "-w"]), env=self.env, timeout=120)

    def run(self, args, cwd=None, timeout=120):
        r = subprocess.run(self._cmd([WINE] + args), env=self.env, cwd=cwd, timeout=timeout,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return r.returncode, r.stdout.decode("utf-8", "replace")

    def run_line(self, program, args_text):
        """Runs the program with exactly this argument text (a batch file passes it on as is)."""
        bat = os.path.join(self.root, "line.bat")
        with open(bat, "w", newline="\r\n") as f:
            f.write("@echo off\n\"%s\" %s\nexit /b %%errorlevel%%\n" % (self.win_any(program), args_text))
        return self.run(["cmd", "/c", self.win_any(bat)])[0]

    def win_any(self, host_path):
        if host_path.startswith(os.path.join(self.prefix, "drive_c") + os.sep):
            return self.win(host_path)
        return "Z:" + os.path.abspath(host_path).replace("/", "\\")

    def start(self, args, cwd=None):
        return subprocess.Popen(self._cmd([WINE] + args), env=self.env, cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def host(self, win_path):
        assert win_path[1:3] == ":\\", win_path
        drive = "drive_c" if win_path[0].lower() == "c" else None
        assert drive, win_path
        return os.path.join(self.prefix, drive, *[p for p in win_path[3:].split("\\") if p])

    def win(self, host_path):
        rel = os.path.relpath(host_path, os.path.join(self.prefix, "drive_c"))
        return "C:\\" + rel.replace("/", "\\")

    def reg_values(self):
        """The Uninstall entry's values as {name: (type, text)}; None when the key is missing."""
        rc, out = self.run(["reg", "query", KEY])
        if rc != 0:
            return None
        values = {}
        for line in out.splitlines():
            parts = line.strip().split("    ")
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
        return values

    def driver(self, *args, timeout=150):
        return self.run([OPTS.driver] + [str(a) for a in args], timeout=timeout)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SilentCase(unittest.TestCase):
    wine = None

    @classmethod
    def setUpClass(cls):
        cls.wine = WINE_ENV
        cls.tmp = WINE_ENV.root
        cls.default_folder = os.path.join(cls.wine.users, "AppData", "Local", PRODUCT)
        cls.start_menu = os.path.join(cls.wine.users, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                      "Programs", PRODUCT)
        cls.desktop_link = os.path.join(cls.wine.users, "Desktop", PRODUCT + ".lnk")

    def setUp(self):
        self.reset()

    def reset(self):
        w = self.wine
        w.run(["reg", "delete", KEY, "/f"])
        for p in [self.default_folder, self.start_menu, w.host("C:\\Apps"), w.host("C:\\My"),
                  w.host("C:\\My Apps"), w.host("C:\\Custom"), os.path.join(w.users, "AppData", "Local", "Orvanet")]:
            shutil.rmtree(p, ignore_errors=True)
        if os.path.exists(self.desktop_link):
            os.unlink(self.desktop_link)

    # --- helpers -------------------------------------------------------------------------

    def setup_exe(self, name):
        return OPTS.release if name == "release" else os.path.join(OPTS.tests, name, COPY)

    def payload(self, name):
        """The four payload files a test setup carries, by file name."""
        base = os.path.join(OPTS.tests, "payloads", "older" if name == "older" else "current")
        out = {n: read(os.path.join(base, n)) for n in FILES[1:]}
        if name == "older":
            out[FILES[0]] = read(os.path.join(base, FILES[0]))
        else:
            out[FILES[0]] = read(os.path.join(OPTS.tests, "standin", FILES[0]))
        return out

    def install(self, name, *args, cwd=None):
        rc, _ = self.wine.run([self.setup_exe(name)] + list(args), cwd=cwd)
        return rc

    def snapshot(self):
        """Every file and folder under drive_c except wine's own windows folder."""
        top = os.path.join(self.wine.prefix, "drive_c")
        seen = set()
        for dirpath, dirnames, filenames in os.walk(top):
            if dirpath == top and "windows" in dirnames:
                dirnames.remove("windows")
            for n in dirnames + filenames:
                seen.add(os.path.join(dirpath, n))
        return seen

    def assert_links(self, folder_win):
        prog = folder_win + "\\ZelmarTovani.exe"
        want = {
            self.desktop_link: (prog, "", folder_win),
            os.path.join(self.start_menu, PRODUCT + ".lnk"): (prog, "", folder_win),
            os.path.join(self.start_menu, "Uninstall " + PRODUCT + ".lnk"): (folder_win + "\\" + COPY, "/uninstall",
                                                                               folder_win),
        }
        for link, (target, args, work) in want.items():
            rc, out = self.wine.driver("lnk", self.wine.win(link))
            self.assertEqual(rc, 0, link)
            lines = out.splitlines()
            self.assertEqual(lines[0].lower(), target.lower(), link)
            self.assertEqual(lines[1], args, link)
            self.assertEqual(lines[2].lower(), work.lower(), link)

    def assert_installed(self, folder_host, setup_name):
        folder_win = self.wine.win(folder_host)
        files = self.payload(setup_name)
        for n in FILES:
            self.assertEqual(read(os.path.join(folder_host, n)), files[n], n)
        copy = read(os.path.join(folder_host, COPY))
        self.assertEqual(copy, read(self.setup_exe(setup_name)))
        self.assert_links(folder_win)
        v = self.wine.reg_values()
        total = sum(len(b) for b in files.values()) + len(copy)
        want = {
            "DisplayName": ("REG_SZ", PRODUCT),
            "UninstallString": ("REG_SZ", '"' + folder_win + "\\" + COPY + '" /uninstall'),
            "InstallLocation": ("REG_SZ", folder_win),
            "DisplayIcon": ("REG_SZ", folder_win + "\\ZelmarTovani.exe"),
            "Publisher": ("REG_SZ", "Orvanet"),
            "DisplayVersion": ("REG_SZ", "0.003"),
            "URLInfoAbout": ("REG_SZ", "https://orvanet.net/tovani"),
            "HelpLink": ("REG_SZ", "https://orvanet.net/tovani"),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
            "EstimatedSize": ("REG_DWORD", hex(math.ceil(total / 1024))),
        }
        self.assertEqual(v, want)

    def assert_nothing_else(self, before, allowed):
        # Allowed: the named paths, what lies inside them, and the folders made above them.
        extra = [p for p in self.snapshot() - before
                 if not any(p == a or p.startswith(a + os.sep) or a.startswith(p + os.sep) for a in allowed)]
        self.assertEqual(extra, [])


class Silent(SilentCase):
    def test_default_and_named_folders(self):
        cases = [
            ("/S", None),
            ("/S /D=C:\\Apps\\Shop", "C:\\Apps\\Shop"),
            ("/S /D=C:\\My Apps\\Shop", "C:\\My"),
            ('/S /D="C:\\My Apps\\Shop\\"', "C:\\My Apps\\Shop"),
            ("/D=C:/Apps/Stuff//", "C:\\Apps\\Stuff"),
            ("/S /d=C:\\Apps\\A /D=C:\\Apps\\B", "C:\\Apps\\B"),
        ]
        for line, folder in cases:
            with self.subTest(line=line):
                self.reset()
                before = self.snapshot()
                host = self.wine.host(folder) if folder else self.default_folder
                self.assertEqual(self.wine.run_line(self.setup_exe("current"), line), 0)
                self.assert_installed(host, "current")
                self.assert_nothing_else(before, [host, self.start_menu, self.desktop_link])

    def test_upgrade_keeps_the_folder_and_user_files(self):
        folder = self.wine.host("C:\\Custom\\Tovani")
        self.assertEqual(self.install("older", "/S", "/D=C:\\Custom\\Tovani"), 0)
        self.assert_installed(folder, "older")
        notes = os.path.join(folder, "notes.txt")
        data = os.path.join(self.wine.users, "AppData", "Local", "Orvanet", "tovani", "ui.json")
        os.makedirs(os.path.dirname(data))
        for p in (notes, data):
            with open(p, "w") as f:
                f.write("the user's own\n")
        self.assertEqual(self.install("current", "/S"), 0)
        self.assert_installed(folder, "current")
        self.assertFalse(os.path.exists(self.default_folder))
        for p in (notes, data):
            self.assertEqual(read(p), b"the user's own\n")

    def test_incomplete_setup_stops_at_row_two(self):
        self.assertEqual(self.install("no204", "/S", "/D=C:\\Apps\\Shop"), 1)
        folder = self.wine.host("C:\\Apps\\Shop")
        self.assertEqual(sorted(os.listdir(folder)), sorted(FILES[:2]))
        self.assertIsNone(self.wine.reg_values())
        self.assertFalse(os.path.exists(self.start_menu))

    def test_refused_folders_write_nothing(self):
        for value in ["C:\\", "C:", "Apps\\Shop", "\\Apps"]:
            with self.subTest(value=value):
                before = self.snapshot()
                self.assertEqual(self.install("current", "/S", "/D=" + value), 1)
                self.assertEqual(self.snapshot(), before)
                self.assertIsNone(self.wine.reg_values())

    def test_running_program_stops_install_and_removal(self):
        folder = self.default_folder
        self.assertEqual(self.install("current", "/S"), 0)
        size_before = self.wine.reg_values()["EstimatedSize"]
        sleeper = self.wine.start([os.path.join(folder, "ZelmarTovani.exe")])
        try:
            self.assertEqual(self.wine.driver("wait", "OrvanetTovaniShell", 30)[0], 0)
            self.assertEqual(self.install("older", "/S"), 1)
            current = self.payload("current")
            for n in FILES:
                self.assertEqual(read(os.path.join(folder, n)), current[n], n)
            self.assertEqual(self.wine.reg_values()["EstimatedSize"], size_before)
            self.assertEqual(self.install("current", "/S", "/uninstall"), 1)
            self.assertIsNotNone(self.wine.reg_values())
            self.assertTrue(os.path.exists(os.path.join(folder, "ZelmarTovani.exe")))
        finally:
            self.wine.driver("close", "OrvanetTovaniShell")
            sleeper.wait(30)
        self.assertEqual(self.install("current", "/S", "/uninstall"), 0)
        self.assertIsNone(self.wine.reg_values())

    def test_uninstall_removes_what_install_wrote(self):
        for user_file in (False, True):
            with self.subTest(user_file=user_file):
                self.reset()
                folder = self.wine.host("C:\\Apps\\Shop")
                self.assertEqual(self.install("current", "/S", "/D=C:\\Apps\\Shop"), 0)
                if user_file:
                    with open(os.path.join(folder, "mine.txt"), "w") as f:
                        f.write("mine\n")
                self.assertEqual(self.install("current", "/S", "/uninstall"), 0)
                self.assertIsNone(self.wine.reg_values())
                self.assertFalse(os.path.exists(self.start_menu))
                self.assertFalse(os.path.exists(self.desktop_link))
                if user_file:
                    self.assertEqual(os.listdir(folder), ["mine.txt"])
                else:
                    self.assertFalse(os.path.exists(folder))

    def test_uninstall_without_a_valid_entry_deletes_nothing(self):
        def no_entry():
            self.wine.run(["reg", "delete", KEY, "/f"])

        def expand_sz():
            self.wine.run(["reg", "add", KEY, "/v", "InstallLocation", "/t", "REG_EXPAND_SZ",
                           "/d", self.wine.win(self.default_folder), "/f"])

        def no_program():
            self.wine.run(["reg", "add", KEY, "/v", "InstallLocation", "/t", "REG_SZ", "/d", "C:\\Apps", "/f"])
            os.makedirs(self.wine.host("C:\\Apps\\Shop"), exist_ok=True)

        for name, spoil in [("no entry", no_entry), ("REG_EXPAND_SZ", expand_sz), ("no program", no_program)]:
            with self.subTest(name):
                self.reset()
                self.assertEqual(self.install("current", "/S"), 0)
                spoil()
                before = self.snapshot()
                self.assertEqual(self.install("current", "/S", "/uninstall"), 1)
                self.assertEqual(self.snapshot(), before)

    def test_setup_copy_removes_itself(self):
        folder = self.default_folder
        for where in ("outside", "inside"):
            with self.subTest(where):
                self.reset()
                self.assertEqual(self.install("current", "/S"), 0)
                cwd = folder if where == "inside" else self.tmp
                rc, _ = self.wine.run([os.path.join(folder, COPY), "/S", "/uninstall"], cwd=cwd)
                self.assertEqual(rc, 0)
                self.assertIsNone(self.wine.reg_values())
                deadline = time.time() + 15
                while os.path.exists(folder) and time.time() < deadline:
                    time.sleep(0.5)
                self.assertFalse(os.path.exists(folder))

    def test_release_program_starts_with_the_installed_libraries(self):
        self.assertEqual(self.install("release", "/S"), 0)
        program = os.path.join(self.default_folder, "ZelmarTovani.exe")
        proc = self.wine.start([program], cwd=self.tmp)
        try:
            self.assertEqual(self.wine.driver("wait", "OrvanetTovaniShell", 30)[0], 0)
        finally:
            self.wine.driver("close", "OrvanetTovaniShell")
            proc.wait(30)
        for exe in (OPTS.release, program):
            out = subprocess.run(["objdump", "-p", exe], stdout=subprocess.PIPE, check=True).stdout.decode()
            dlls = [l.split(":", 1)[1].strip().lower() for l in out.splitlines() if "DLL Name:" in l]
            for runtime in ("libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"):
                self.assertNotIn(runtime, dlls, exe)
            if exe == OPTS.release:
                for late in ("shcore.dll", "gdiplus.dll", "dwmapi.dll", "uxtheme.dll"):
                    self.assertNotIn(late, dlls)


def read_bmp(path):
    """(width, height, rows of (r, g, b) tuples, top row first) of a 24-bit BMP."""
    data = read(path)
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height):
        base = offset + (height - 1 - y) * stride
        line = data[base:base + width * 3]
        rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, width * 3, 3)])
    return width, height, rows


def write_png(path, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    head = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 6)) +
                chunk(b"IEND", b""))


BACKGROUND = (0x06, 0x08, 0x0E)
ACCENT = (0x48, 0xC4, 0xD4)
SETUP_CLASS = "OVTovaniSetupWnd"


class Windowed(SilentCase):
    """Windowed runs in a Wine virtual desktop, driven by zt_setup_driver.exe."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.set_dpi(96)

    @classmethod
    def set_dpi(cls, dpi, desktop=True):
        w = cls.wine
        w.wait_server()
        w.run(["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"])
        if desktop:
            w.run(["reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/d", "Default", "/f"])
            w.run(["reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default", "/d", "1600x1400", "/f"])
        else:
            w.run(["reg", "delete", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/f"])
        w.wait_server()

    def tearDown(self):
        for cls in (SETUP_CLASS, "OrvanetTovaniShell"):
            self.wine.driver("close", cls)

    def open_window(self, name, *args):
        proc = self.wine.start([self.setup_exe(name)] + list(args), cwd=self.tmp)
        self.assertEqual(self.wine.driver("wait", SETUP_CLASS, 60)[0], 0)
        time.sleep(1)
        return proc

    def drive(self, *args):
        rc, out = self.wine.driver(*args)
        self.assertEqual(rc, 0, args)
        return out.rstrip("\r\n")

    def wait_status(self, text, seconds=60):
        deadline = time.time() + seconds
        status = ""
        while time.time() < deadline:
            status = self.drive("text", SETUP_CLASS, 0)
            if status == text:
                return
            time.sleep(0.3)
        self.fail("status %r, expected %r" % (status, text))

    def shot(self, name):
        bmp = os.path.join(OPTS.screenshots, name + ".bmp")
        self.drive("shot", SETUP_CLASS, self.wine.win_any(bmp))
        width, height, rows = read_bmp(bmp)
        write_png(os.path.join(OPTS.screenshots, name + ".png"), rows)
        os.unlink(bmp)
        return width, height, rows

    def closed_with(self, proc, code):
        self.assertEqual(proc.wait(60), code)

    def test_install_with_rows_toggled(self):
        proc = self.open_window("current")
        self.assertEqual(self.drive("title", SETUP_CLASS), PRODUCT + " Setup")
        self.assertEqual(self.drive("text", SETUP_CLASS, 303), "INSTALL")
        width, height, _ = self.shot("install-96")
        self.assertEqual((width, height), (800, 820))
        folder = self.drive("text", SETUP_CLASS, 301)
        self.assertEqual(folder, self.wine.win(self.default_folder))
        self.drive("enter", SETUP_CLASS, 301)
        time.sleep(0.5)
        self.assertEqual(self.drive("text", SETUP_CLASS, 301), folder)
        # BROWSE opens the folder dialog; cancelling it leaves the edit alone.
        self.drive("press", SETUP_CLASS, 302)
        self.drive("dialog", "Choose install folder", 30)
        self.drive("answer", "Choose install folder", "CANCEL")
        self.assertEqual(self.wine.driver("wait-gone", "#32770", 10)[0], 0)
        self.assertEqual(self.drive("text", SETUP_CLASS, 301), folder)
        # Desktop shortcut and open-when-finished off: rows 0 and 2 at 96 DPI.
        self.drive("click", SETUP_CLASS, 45, 402 + 5)
        self.drive("click", SETUP_CLASS, 45, 402 + 2 * 38 + 5)
        self.drive("press", SETUP_CLASS, 303)
        self.wait_status(PRODUCT + " is ready.")
        self.assertEqual(self.drive("text", SETUP_CLASS, 303), "CLOSE")
        self.shot("finished-96")
        self.assertFalse(os.path.exists(self.desktop_link))
        self.assertTrue(os.path.exists(os.path.join(self.start_menu, PRODUCT + ".lnk")))
        self.assertEqual(self.wine.driver("wait", "OrvanetTovaniShell", 3)[0], 1)
        self.drive("press", SETUP_CLASS, 303)
        self.closed_with(proc, 0)

    def test_start_folder_is_the_existing_install(self):
        self.assertEqual(self.install("older", "/S", "/D=C:\\Custom\\Tovani"), 0)
        proc = self.open_window("current")
        self.assertEqual(self.drive("text", SETUP_CLASS, 301), "C:\\Custom\\Tovani")
        self.drive("close", SETUP_CLASS)
        self.closed_with(proc, 0)

    def test_closing_mid_install_stops_it(self):
        proc = self.open_window("current")
        self.drive("press-close", SETUP_CLASS, 303)
        self.closed_with(proc, 0)
        leftover = os.listdir(self.default_folder) if os.path.exists(self.default_folder) else []
        self.assertEqual(leftover, [])
        self.assertIsNone(self.wine.reg_values())

    def test_release_setup_opens_the_program_when_finished(self):
        proc = self.open_window("release")
        self.drive("press", SETUP_CLASS, 303)
        self.wait_status(PRODUCT + " is ready.")
        self.assertEqual(self.drive("wait", "OrvanetTovaniShell", 30), "")
        self.assertTrue(os.path.exists(self.desktop_link))
        self.drive("close", "OrvanetTovaniShell")
        self.drive("close", SETUP_CLASS)
        self.closed_with(proc, 0)

    def test_failed_install_keeps_install(self):
        proc = self.open_window("no204")
        self.drive("press", SETUP_CLASS, 303)
        self.wait_status("This setup is incomplete. Download it again.")
        self.assertEqual(self.drive("text", SETUP_CLASS, 303), "INSTALL")
        self.assertEqual(self.drive("enabled", SETUP_CLASS, 303), "1")
        self.assertEqual(self.drive("visible", SETUP_CLASS, 0), "1")
        self.shot("failed-96")
        self.drive("close", SETUP_CLASS)
        self.closed_with(proc, 0)

    def test_remove_mode_repeats_its_message(self):
        self.assertEqual(self.install("current", "/S"), 0)
        proc = self.open_window("current", "/uninstall")
        self.assertEqual(self.drive("title", SETUP_CLASS), PRODUCT + " \u2014 Remove")
        self.assertEqual(self.drive("text", SETUP_CLASS, 303), "UNINSTALL")
        self.assertEqual(self.drive("enabled", SETUP_CLASS, 302), "0")
        _, _, before = self.shot("remove-96")
        self.drive("click", SETUP_CLASS, 45, 402 + 5)  # the check band: nothing there to toggle
        _, _, after = self.shot("remove-96-clicked")
        os.unlink(os.path.join(OPTS.screenshots, "remove-96-clicked.png"))
        self.assertEqual(before, after)
        for press in range(2):
            self.drive("press", SETUP_CLASS, 303)
            texts = self.drive("dialog", PRODUCT, 30)
            self.assertIn(PRODUCT + " has been uninstalled.", texts)
            self.drive("answer", PRODUCT, "OK")
            time.sleep(1)
        self.assertIsNone(self.wine.reg_values())
        self.assertFalse(os.path.exists(os.path.join(self.default_folder, "ZelmarTovani.exe")))
        self.assertEqual(self.drive("text", SETUP_CLASS, 303), "UNINSTALL")
        self.drive("close", SETUP_CLASS)
        self.closed_with(proc, 0)

    def test_missing_logo_paints_the_rest(self):
        proc = self.open_window("nologo")
        _, _, rows = self.shot("nologo-96")
        logo = {rows[y][x] for y in range(28, 28 + 128) for x in range(40, 40 + 128)}
        self.assertEqual(logo, {BACKGROUND})
        title = {rows[y][x] for y in range(56, 116) for x in range(190, 500)}
        self.assertIn(ACCENT, title)
        self.drive("close", SETUP_CLASS)
        self.closed_with(proc, 0)

    def test_at_144_dpi(self):
        self.assertEqual(self.install("current", "/S"), 0)
        self.set_dpi(144)
        try:
            for name, args in (("install-144", []), ("remove-144", ["/uninstall"])):
                proc = self.open_window("current", *args)
                width, height, _ = self.shot(name)
                self.assertEqual((width, height), (1200, 1230))
                self.drive("close", SETUP_CLASS)
                self.closed_with(proc, 0)
        finally:
            self.set_dpi(96)

    def test_remove_title_seen_by_x(self):
        self.set_dpi(96, desktop=False)
        try:
            proc = self.open_window("current", "/uninstall")
            tree = subprocess.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE).stdout
            tree = tree.decode("utf-8", "replace")
            self.assertTrue(PRODUCT + " \u2014 Remove" in tree or PRODUCT + " \\342\\200\\224 Remove" in tree, tree)
            self.drive("close", SETUP_CLASS)
            self.closed_with(proc, 0)
        finally:
            self.set_dpi(96)


class ReadOnlyTarget(unittest.TestCase):
    """A read-only libcurl.dll stops the install there. Root writes read-only files all the
    same, so as root this runs under another uid in a prefix of its own."""

    def test_read_only_library_stops_the_install(self):
        uid = 65534 if os.getuid() == 0 else None
        root = tempfile.mkdtemp(prefix="zt-setup-ro-")
        try:
            if uid is not None:
                os.chown(root, uid, uid)
            setup = os.path.join(root, COPY)
            shutil.copyfile(os.path.join(OPTS.tests, "current", COPY), setup)
            os.chmod(setup, 0o755)
            wine = Wine(root, uid)
            if uid is not None:
                os.chown(wine.home, uid, uid)
            wine.boot()
            folder = wine.host("C:\\Apps\\Shop")
            os.makedirs(folder)
            curl = os.path.join(folder, "libcurl.dll")
            with open(curl, "w") as f:
                f.write("kept\n")
            os.chmod(curl, 0o444)
            if uid is not None:
                for p in (wine.host("C:\\Apps"), folder, curl):
                    os.chown(p, uid, uid)
            rc, _ = wine.run([wine.win_any(setup), "/S", "/D=C:\\Apps\\Shop"])
            self.assertEqual(rc, 1)
            current = os.path.join(OPTS.tests, "payloads", "current")
            self.assertEqual(read(os.path.join(folder, "ZelmarTovani.exe")),
                             read(os.path.join(OPTS.tests, "standin", "ZelmarTovani.exe")))
            self.assertEqual(read(os.path.join(folder, "libcrypto-3-x64.dll")),
                             read(os.path.join(current, "libcrypto-3-x64.dll")))
            self.assertEqual(read(curl), b"kept\n")
            self.assertFalse(os.path.exists(os.path.join(folder, "z.dll")))
            self.assertFalse(os.path.exists(os.path.join(folder, COPY)))
            wine.wait_server()
        finally:
            shutil.rmtree(root, ignore_errors=True)


def main():
    global OPTS
    p = argparse.ArgumentParser()
    p.add_argument("--tests", required=True)
    p.add_argument("--release", required=True)
    p.add_argument("--driver", required=True)
    p.add_argument("--screenshots", required=True)
    OPTS, rest = p.parse_known_args()
    for name in ("tests", "release", "driver", "screenshots"):
        setattr(OPTS, name, os.path.abspath(getattr(OPTS, name)))
    os.makedirs(OPTS.screenshots, exist_ok=True)
    prog = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
