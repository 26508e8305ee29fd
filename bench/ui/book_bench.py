#!/usr/bin/env python3
"""The book view's benchmark: ZelmarTovaniBench.exe under wine64 on a 400-row book with warm
caches. After the first load and the thumbnails' prefetch it posts 50 keystrokes to the search
box (one each 100 ms, through the program's message loop), waits for a silent reload tick and
lets the offer alert flash all along; then it closes the program and prints, from the figures
the benchmark build writes, the longest handler of each kind and the time from a keystroke to
the end of the list's repaint. Run by tools/ui-book-bench.sh."""
import argparse
import json
import os
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "ui_driver"))
import driver_lib as lib  # noqa: E402
from driver_lib import Driver, ProgramFolder, Sandbox, screenshot, unescape, win_path, MAIN  # noqa: E402

SEARCH, LIST, LINE = 1023, 1007, 1013
WM_CHAR = 0x0102
GOAL_MS = 50.0
# 50 keystrokes: words that narrow the list, each rubbed out again.
TYPED = "picture number 1" + "\b" * 16 + "tokens 3" + "\b" * 8 + "x\b"


def reset(sb, scenario):
    req = urllib.request.Request(sb.control + "/_sandbox/reset", data=json.dumps({"scenario": scenario}).encode(),
                                 method="POST", headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=300) as r:
        return json.loads(r.read().decode())


def settle(sb, quiet=3.0, seconds=240):
    """Until the sandbox has answered every request and seen none for a while."""
    last, since, deadline = None, time.time(), time.time() + seconds
    while time.time() < deadline:
        log = sb.call("GET", "log")["requests"]
        state = ((log[-1]["n"] if log else 0), any(e["status"] is None for e in log))
        if state != last:
            last, since = state, time.time()
        elif not state[1] and time.time() - since >= quiet:
            return
        time.sleep(0.3)
    raise RuntimeError("the sandbox never went quiet")


def say(*words):
    print(*words, flush=True)


def run(opts):
    sb = Sandbox(opts.sandbox_run)
    started = time.time()
    reset(sb, opts.scenario)
    say("scenario loaded in %.1f s" % (time.time() - started))
    folder = ProgramFolder(sb, opts.scenario, "zt-book-bench-", wallet="demo")
    d = Driver()
    try:
        d.ok("env", "ZT_UI_BENCH_OUT", win_path(opts.out))
        folder.start(d)
        d.ok("wait-window", MAIN, 60)
        # The offer already stands, so the first load may end on the alert's line instead of the book's.
        first = unescape(d.ok("wait-text", MAIN, LINE, 300, "listing"))
        say("first load: %s after %.1f s" % (first, time.time() - started))
        settle(sb)  # the thumbnails' prefetch is over: the caches are warm
        images = [int(v) for v in d.lines("images", MAIN, LIST)[1]]
        say("rows %d, with a picture %d" % (len(images), sum(1 for i in images if i)))
        screenshot(d, MAIN, "book-bench-warm")
        requests_before = sb.call("GET", "log")["requests"]
        mark = requests_before[-1]["n"] if requests_before else 0
        for ch in TYPED:
            d.ok("post-child", MAIN, SEARCH, WM_CHAR, ord(ch), 1)
            time.sleep(0.1)
        typed_requests = [e for e in sb.call("GET", "log")["requests"] if e["n"] > mark]
        say("requests during the %d keystrokes: %d" % (len(TYPED), len(typed_requests)))
        count, worst, mean, hung = d.ok("probes", MAIN, 32).split()  # one reload tick, the alert flashing
        say("probes over 32 s (reload tick, alert flashing): %s, longest %s ms, mean %s ms, hung %s"
              % (count, worst, mean, hung))
        screenshot(d, MAIN, "book-bench-alert")
        d.ok("close", MAIN)
        say("exit code", d.ok("wait-exit", 30))
    finally:
        d.close()
        folder.remove()


def report(path):
    with open(path) as f:
        kinds = json.load(f)["kinds"]
    print("%-40s %6s %9s" % ("handler", "count", "max ms"))
    for name in sorted(kinds):
        k = kinds[name]
        flag = "  over %g ms" % GOAL_MS if k["max_ms"] > GOAL_MS else ""
        print("%-40s %6d %9.2f%s" % (name, k["count"], k["max_ms"], flag))


def main():
    p = argparse.ArgumentParser()
    for name in ("driver", "program", "kelvo", "windeps", "sandbox-run", "sandbox-dir", "screenshots", "scenario",
                 "out"):
        p.add_argument("--" + name, required=True)
    opts = p.parse_args()
    lib.OPTS = argparse.Namespace(driver=opts.driver, program=opts.program, kelvo=opts.kelvo, windeps=opts.windeps,
                                  screenshots=opts.screenshots, sandbox_dir=opts.sandbox_dir, host="")
    lib.start_xvfb()
    try:
        lib.use_virtual_desktop()
        run(opts)
    finally:
        subprocess.run([lib.WINE.replace("wine64", "wineserver64"), "-w"], env=lib.wine_env(), timeout=120)
        lib.XVFB.terminate()
        lib.XVFB.wait(10)
    report(opts.out)


if __name__ == "__main__":
    main()
