#!/usr/bin/env python3
"""dirmgr-window under Xvfb: the time from start to the first drawn frame and to the first
notice drawn in full, CPU used while idle at the menu (mode 9, and mode 0 with its blinking
cursor) over 10 seconds, and a TYPE of a large file shown in the window against the same
TYPE in dirmgr inside tmux. A screen counts as drawn when a screenshot of the window (xwd)
shows exactly dirmgr-script's picture of it.
Usage: bench/window_bench.py [build-dir] [megabytes]   (default build/release, 100)"""
import os, shutil, struct, subprocess, sys, tempfile, time, zlib

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build/release"))
MEGABYTES = int(sys.argv[2]) if len(sys.argv) > 2 else 100
SCRIPT = os.path.join(BUILD, "apps/dirmgr-script")
WINDOW = os.path.join(BUILD, "apps/dirmgr-window")
DIRMGR = os.path.join(BUILD, "apps/dirmgr")
DIRCMD = os.path.join(BUILD, "interpreter/dircmd")
IDLE_SECONDS = 10
PATIENCE = 600


def read_png(path):
    """RGB rows of a PNG written by libpng (8-bit RGB, not interlaced)."""
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 3, [], bytearray(width * 3)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def shot(window_id, path):
    """RGB rows of a screenshot of the window, or None."""
    if subprocess.run(["xwd", "-silent", "-id", window_id, "-out", path],
                      stderr=subprocess.DEVNULL).returncode != 0:
        return None
    d = open(path, "rb").read()
    h = struct.unpack(">25I", d[:100])
    width, height, order, bpp, bpl, ncolours = h[4], h[5], h[7], h[11], h[12], h[19]
    if bpp != 32:
        return None
    start, rows = h[0] + ncolours * 12, []
    for y in range(height):
        line = d[start + y * bpl:start + y * bpl + width * 4]
        r, g, b = (line[2::4], line[1::4], line[0::4]) if order == 0 else (line[1::4], line[2::4], line[3::4])
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = r, g, b
        rows.append(bytes(rgb))
    return width, height, rows


def wait_for_picture(window_id, ref, work, since):
    deadline = time.time() + PATIENCE
    while time.time() < deadline:
        got = shot(window_id, os.path.join(work, "shot.xwd"))
        if got == ref:
            return time.time() - since
        time.sleep(0.02)
    sys.exit("window_bench: the picture never appeared")


def write_files(d, mode, first_notice):
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, "CONFIG.DTA"), "wb").write(mode + b"\r\n")
    if isinstance(first_notice, str):
        shutil.copy(first_notice, os.path.join(d, "ASPMSG.HLP"))
    else:
        open(os.path.join(d, "ASPMSG.HLP"), "wb").write(first_notice)
    open(os.path.join(d, "WTY.HLP"), "wb").write(b"SECOND NOTICE\r\n")
    open(os.path.join(d, "SWR.HLP"), "wb").write(b"THIRD NOTICE\r\n")


def references(d):
    open(os.path.join(d, "keys"), "w").write("{SNAP notice1}x{SNAP notice2}x{SNAP notice3}x{SNAP menu}")
    subprocess.run([SCRIPT, "--keys", "keys", "--snap-dir", "snaps"], cwd=d, check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, COMSPEC=DIRCMD))
    return {n: read_png(os.path.join(d, "snaps", n + ".png")) for n in ("notice1", "menu")}


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class Window:
    def __init__(self, d):
        self.started = time.time()
        self.proc = subprocess.Popen([WINDOW, "--scale", "1"], cwd=d,
                                     env=dict(os.environ, COMSPEC=DIRCMD))
        self.id = None
        while self.id is None and time.time() < self.started + PATIENCE:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                                 capture_output=True, text=True).stdout.split()
            self.id = out[0] if out else None
        self.visible = time.time() - self.started

    def keys(self, *names):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.id, "key", "--delay", "30", *names], check=True)

    def idle_cpu(self):
        hz = os.sysconf("SC_CLK_TCK")
        time.sleep(0.5)
        before = cpu_ticks(self.proc.pid)
        time.sleep(IDLE_SECONDS)
        return 100.0 * (cpu_ticks(self.proc.pid) - before) / (hz * IDLE_SECONDS)

    def quit(self):
        self.keys("1", "0", "Return")
        self.proc.wait(timeout=PATIENCE)


def big_file(path):
    words = b"the quick brown fox jumps over the lazy dog 0123456789 DIRECTORY MANAGER".split()
    block = b"".join(b" ".join(words[(i + k) % len(words)] for k in range(3 + (i * 7) % 11)) + b"\r\n"
                     for i in range(4096))
    with open(path, "wb") as f:
        left = MEGABYTES * 1024 * 1024
        while left > 0:
            f.write(block[:left])
            left -= len(block)


def tmux_type(d):
    sock = f"dirmgr-wbench-{os.getpid()}"
    tmx = ["tmux", "-L", sock, "-f", "/dev/null"]
    subprocess.run(tmx + ["new-session", "-d", "-x", "80", "-y", "25", "-c", d, "sleep 600"], check=True)
    try:
        start = time.time()
        subprocess.run(tmx + ["respawn-window", "-k", "-t", "0", f"COMSPEC='{DIRCMD}' '{DIRMGR}'; sleep 600"], check=True)
        while b"Press any key when ready" not in subprocess.run(tmx + ["capture-pane", "-p"], capture_output=True).stdout:
            time.sleep(0.02)
        return time.time() - start
    finally:
        subprocess.run(tmx + ["kill-server"], stderr=subprocess.DEVNULL)


def main():
    work = tempfile.mkdtemp(prefix="dirmgr-wbench-")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-nocursor"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    os.environ["DISPLAY"] = ":" + os.read(read_end, 16).decode().strip()
    try:
        # Start, first frame, idle at the menu.
        for mode in (b"9", b"0"):
            d = os.path.join(work, "idle" + mode.decode())
            write_files(d, mode, b"FIRST NOTICE\r\n")
            refs = references(d)
            w = Window(d)
            notice = wait_for_picture(w.id, refs["notice1"], work, w.started)
            if mode == b"9":
                print(f"start to window shown:            {w.visible:.3f} s")
                print(f"start to first notice drawn:      {notice:.3f} s (mode 9)")
            w.keys("x", "x", "x")
            wait_for_picture(w.id, refs["menu"], work, time.time())
            print(f"idle at the menu, mode {mode.decode()}:         {w.idle_cpu():.2f}% CPU over {IDLE_SECONDS} s")
            w.quit()

        # TYPE of a large file as the first notice: in the window, and in dirmgr in tmux.
        big = os.path.join(work, "big.txt")
        big_file(big)
        d = os.path.join(work, "type")
        write_files(d, b"0", big)
        refs = references(d)
        w = Window(d)
        in_window = wait_for_picture(w.id, refs["notice1"], work, w.started)
        w.keys("x", "x", "x")
        w.quit()
        in_tmux = tmux_type(d)
        print(f"TYPE of {MEGABYTES} MB in the window:       {in_window:.2f} s (start to the whole notice drawn)")
        print(f"TYPE of {MEGABYTES} MB in dirmgr in tmux:   {in_tmux:.2f} s")
        print(f"window / tmux:                    {in_window / in_tmux:.2f}")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
