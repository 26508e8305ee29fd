"""What the windowed runs under wine64 share: an X server of their own, the Wine virtual desktop,
zt_ui_driver.exe (one command a line), screenshots and the sandbox's control routes. Each
*_test.py beside this file is one CTest test that calls run_tests()."""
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
            self.proc.wait(10)
        self.proc.stdin.close()
        self.proc.stdout.close()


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


def wait_pixel(driver, cls, x, y, want, seconds=3):
    """The pixel once it has the colour (a window paints a moment after it shows), else what it has."""
    deadline = time.time() + seconds
    while True:
        got = driver.ok("pixel", cls, x, y)
        if got == want or time.time() > deadline:
            return got
        time.sleep(0.1)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


HOST = "ZtDriverHost"
NOTE = "OrvanetTovaniNote"
SETTINGS = "OrvanetTovaniSettings"
MAIN = "OrvanetTovaniShell"


class Sandbox:
    """The CTest fixture's sandbox, read from its endpoints file."""

    def __init__(self, run_dir):
        text = open(os.path.join(run_dir, "endpoints.env")).read()
        values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        self.endpoints = values["ZT_LOOPBACK_ENDPOINTS"]
        self.control = values["ZT_SANDBOX_CONTROL"]

    def call(self, method, route, doc=None):
        data = json.dumps(doc).encode() if doc is not None else None
        req = urllib.request.Request(self.control + "/_sandbox/" + route, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=30) as r:
            return json.loads(r.read().decode() or "null")


class ProgramFolder:
    """A data folder (LOCALAPPDATA) with one of the scenario's wallets registered and bound at
    start, and a copy of ZelmarTovani.exe with the stand-in Kelvo.exe beside it. The stand-in
    answers a connect request with each line of kelvo_script in turn ("approve demo" approves
    the folder's wallet)."""

    def __init__(self, sandbox, scenario, prefix, wallet=None, kelvo_script="approve demo\n"):
        self.sb = sandbox
        self.root = tempfile.mkdtemp(prefix=prefix)
        args = ["node", os.path.join(OPTS.sandbox_dir, "demo_folder.mjs"), scenario, self.root]
        subprocess.run(args + ([wallet] if wallet else []), check=True, timeout=60)
        self.data = os.path.join(self.root, "Orvanet")
        self.url_log = os.path.join(self.root, "urls.txt")
        app = os.path.join(self.root, "app")
        os.makedirs(app)
        self.program = os.path.join(app, os.path.basename(OPTS.program))
        shutil.copy(OPTS.program, self.program)
        shutil.copy(OPTS.kelvo, os.path.join(app, "Kelvo.exe"))
        with open(os.path.join(app, "kelvo_scenario.txt"), "w") as f:
            f.write(kelvo_script)

    def start(self, driver):
        """Starts the program under the driver with this folder's environment."""
        driver.ok("env", "LOCALAPPDATA", win_path(self.root))
        driver.ok("env", "ZT_LOOPBACK_ENDPOINTS", self.sb.endpoints)
        driver.ok("env", "ZT_URL_LOG", win_path(self.url_log))
        driver.ok("start", '"%s"' % win_path(self.program))

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def program_built():
    return bool(OPTS.program) and os.path.exists(OPTS.program)


def stop_wine():
    """Waits for the prefix's programs to end; one left running (a case that failed before it
    could close its program) is killed, so that the next test finds the prefix free."""
    server = WINE.replace("wine64", "wineserver64")
    try:
        subprocess.run([server, "-w"], env=wine_env(), timeout=120)
    except subprocess.TimeoutExpired:
        subprocess.run([server, "-k"], env=wine_env(), timeout=60)


def run_tests():
    """Parses the options CTest passes, runs the calling module's cases in an X server and
    virtual desktop of their own and exits with their verdict."""
    global OPTS
    p = argparse.ArgumentParser()
    p.add_argument("--driver", required=True)
    p.add_argument("--host", required=True)
    p.add_argument("--program", default="")
    p.add_argument("--windeps", required=True)
    p.add_argument("--screenshots", required=True)
    p.add_argument("--sandbox-run", default="")
    p.add_argument("--sandbox-dir", default="")
    p.add_argument("--kelvo", default="")
    OPTS, rest = p.parse_known_args()
    start_xvfb()
    try:
        use_virtual_desktop()
        result = unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2, exit=False).result
    finally:
        stop_wine()
        XVFB.terminate()
        XVFB.wait(10)
    sys.exit(0 if result.wasSuccessful() else 1)
