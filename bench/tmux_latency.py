#!/usr/bin/env python3
"""Key to screen and start to first screen inside tmux, timed through a tmux control client,
which tells each piece of output the moment the server has it.

  item 2    dirmgr's menu item 2 (a directory listed by a mask), from the Enter after the
            mask to the listing's last line, against `ls` run in a shell of the same tmux
            server, from its Enter to the last name
  start-up  dirmgr from its start to its first screen, against nnn (skipped without it)

The sides alternate; each figure is the median of RUNS. Prints lines as bench/limits.sh does.
Usage: tmux_latency.py BUILD-DIR RUNS
"""
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from tmux_common import TmuxServer

build, runs = os.path.abspath(sys.argv[1]), int(sys.argv[2])
work = tempfile.mkdtemp(prefix="dirmgr-latency-")
server = TmuxServer("latency")
for name in ("ASPMSG", "WTY", "SWR"):
    with open(os.path.join(work, name + ".HLP"), "wb") as f:
        f.write(b"%s notice\r\n" % name.encode())
with open(os.path.join(work, "CONFIG.DTA"), "wb") as f:
    f.write(b"0\r\n")
for i in range(10):
    open(os.path.join(work, "file%02d.txt" % i), "w").close()
open(os.path.join(work, "zzlast.txt"), "w").close()
dirmgr = "COMSPEC='%s/interpreter/dircmd' '%s/apps/dirmgr'" % (build, build)


CONTROL_SEQUENCE = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]")


def shown(output):
    """The text of `output` as matched: without control sequences, and without blanks, which
    a renderer jumps over where the screen shows them already (a line drawn over two frames
    goes on after a cursor move, past its blanks)."""
    return CONTROL_SEQUENCE.sub(b"", output).replace(b" ", b"")


class NotShown(Exception):
    pass


class Control:
    """A control client: commands in, %output of every pane out, unescaped."""

    def __init__(self):
        self.p = subprocess.Popen(server.command + ["-C", "attach", "-t", "bench"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.seen = {}

    def close(self):
        # First, and without reading on: a server told to stop waits for its clients, and this
        # one may be blocked on a full pipe nobody reads any more.
        self.p.kill()
        self.p.wait()
        self.p.stdin.close()
        self.p.stdout.close()

    def send(self, command):
        self.p.stdin.write(command.encode() + b"\n")

    def clear(self):
        self.seen = {}

    def wait(self, pane, text, timeout=20.0):
        """Seconds until `text` has come from `pane` since the last clear()."""
        start = time.monotonic()
        wanted = text.encode().replace(b" ", b"")
        if wanted in shown(self.seen.get(pane, b"")):
            return start  # came while another wait read
        while time.monotonic() - start < timeout:
            left = timeout - (time.monotonic() - start)
            if not select.select([self.p.stdout], [], [], max(left, 0))[0]:
                break
            line = self.p.stdout.readline()
            if not line:
                break
            m = re.match(rb"%output %(\d+) (.*)", line.rstrip(b"\n"))
            if not m:
                continue
            # Every pane's output is kept until the next clear(), so a screen that comes
            # while another pane is waited for, or over two waits, still counts.
            got = int(m.group(1))
            self.seen[got] = self.seen.get(got, b"") + re.sub(
                rb"\\(\d{3})", lambda o: bytes([int(o.group(1), 8)]), m.group(2))
            if got == pane and wanted in shown(self.seen[got]):
                return time.monotonic()
        if timeout < 5:
            raise NotShown()
        screen = server.screen("%%%d" % pane).decode(errors="replace")
        raise SystemExit("tmux_latency: %r did not come from pane %d; it shows:\n%s" %
                         (text, pane, screen))


def pane_of(window):
    out = server.run("display-message", "-p", "-t", window, "#{pane_id}",
                     capture_output=True, text=True, check=True).stdout
    return int(out.strip().lstrip("%"))


def report(label, ours, name, theirs, goal):
    o, t = statistics.median(ours) * 1000, statistics.median(theirs) * 1000
    r = o / t if t > 0 else 0
    print("%-30s %10.4f  %-16s %10.4f  ratio %5.2f  goal <= %s%s" %
          (label + " (ms)", o, name, t, r, goal, "" if r <= goal else "  (missed)"))


c = None
try:
    server.run("new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", "-c", work, "-n", "sh",
               "sh", check=True)
    server.run("new-window", "-d", "-t", "bench", "-c", work, "-n", "dm", "sleep 600", check=True)
    server.run("new-window", "-d", "-t", "bench", "-c", work, "-n", "nnn", "sleep 600", check=True)
    c = Control()
    sh, dm, nnn = pane_of("bench:sh"), pane_of("bench:dm"), pane_of("bench:nnn")
    have_nnn = shutil.which("nnn") is not None

    # Start-up: dirmgr to its first notice, nnn to its listing.
    ours, theirs = [], []
    for i in range(runs):
        c.clear()
        start = time.monotonic()
        c.send("respawn-window -k -t bench:dm \"%s; sleep 600\"" % dirmgr.replace('"', '\\"'))
        ours.append(c.wait(dm, "ASPMSG notice") - start)
        if have_nnn:
            start = time.monotonic()
            c.send("respawn-window -k -t bench:nnn \"nnn -d; sleep 600\"")
            theirs.append(c.wait(nnn, "zzlast.txt") - start)
    if have_nnn:
        report("start-up to the first screen", ours, "nnn", theirs, 1.5)
    else:
        print("start-up to the first screen: nnn skipped (not installed)")

    def to_menu():  # past the key wait and the notices
        c.clear()
        for _ in range(6):
            c.send("send-keys -t bench:dm x")
            try:
                c.wait(dm, "SELECT 1 THROUGH 10", 3.0)
                return
            except NotShown:
                pass
        screen = server.screen("%%%d" % dm).decode(errors="replace")
        raise SystemExit("tmux_latency: dirmgr's menu does not come; it shows:\n%s" % screen)

    # Item 2 against ls.
    to_menu()
    dos_work = work.replace("/", "\\\\")
    ours, theirs = [], []
    for i in range(runs):
        c.clear()
        c.send("send-keys -t bench:dm 2 Enter")
        c.wait(dm, "SHOW FULL PATH")
        c.send("send-keys -t bench:dm -l '%s'" % dos_work)
        c.send("send-keys -t bench:dm Enter")
        c.wait(dm, "FILE MASK")
        c.send("send-keys -t bench:dm -l '*.TXT'")
        time.sleep(0.2)
        start = time.monotonic()
        c.send("send-keys -t bench:dm Enter")
        ours.append(c.wait(dm, "bytes free") - start)
        time.sleep(0.2)
        to_menu()
        c.send("send-keys -t bench:sh clear Enter")
        time.sleep(0.2)
        c.send("send-keys -t bench:sh -l ls")
        time.sleep(0.1)
        start = time.monotonic()
        c.send("send-keys -t bench:sh Enter")
        theirs.append(c.wait(sh, "zzlast.txt") - start)
    report("item 2, key to screen", ours, "ls in a shell", theirs, 1.5)
finally:
    if c is not None:
        c.close()
    server.close()
    shutil.rmtree(work, ignore_errors=True)
