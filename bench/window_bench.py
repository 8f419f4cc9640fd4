#!/usr/bin/env python3
"""dirmgr-window under Xvfb: the time from start to the first drawn frame and to the first
notice drawn in full, CPU used while idle at the menu (mode 9, and mode 0 with its blinking
cursor) over 10 seconds, and a TYPE of a large file shown in the window against the same
TYPE in dirmgr inside tmux, taken in turns and compared by the best and the median of
the runs: timed from the TYPE command's start, so that neither the window's
opening nor the terminal's is counted, and from the program's start. A screen counts as
drawn when the window's pixels (read from the X server) are dirmgr-script's picture of it,
the text cursor aside. While the TYPE runs neither screen is looked at (its end is watched
for as a file the COMSPEC wrapper makes), so that the looking takes nothing from it.
Usage: bench/window_bench.py [build-dir] [megabytes] [runs]   (default build/release, 100, 25;
IDLE_SECONDS, 10)"""
import ctypes, os, shutil, statistics, struct, subprocess, sys, tempfile, time, zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from tmux_common import TmuxServer

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build/release"))
MEGABYTES = int(sys.argv[2]) if len(sys.argv) > 2 else 100
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 25
SCRIPT = os.path.join(BUILD, "apps/dirmgr-script")
WINDOW = os.path.join(BUILD, "apps/dirmgr-window")
DIRMGR = os.path.join(BUILD, "apps/dirmgr")
DIRCMD = os.path.join(BUILD, "interpreter/dircmd")
IDLE_SECONDS = float(os.environ.get("IDLE_SECONDS", "10"))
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


class Screen:
    """Pictures of a window straight from the X server (XGetImage), so that looking costs the
    window about what capture-pane costs tmux: no process started, one comparison."""

    class Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

    def __init__(self):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XGetImage.restype = ctypes.POINTER(Screen.Image)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(Screen.Image)]
        # A window that is not viewable yet is an X error; Xlib's own handler would end us.
        self.on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x11.XSetErrorHandler(self.on_error)
        self.x11, self.display = x11, x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("window_bench: cannot open the display")

    def shot(self, window_id, width, height):
        """The window's top left width x height pixels as blue, green and red planes, or None."""
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = self.x11.XGetImage(self.display, int(window_id), 0, 0, width, height, all_planes, z_pixmap)
        if not image:
            return None
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or im.byte_order != 0 or im.bytes_per_line != width * 4:
                return None
            raw = ctypes.string_at(im.data, width * height * 4)
            return raw[0::4], raw[1::4], raw[2::4]
        finally:
            self.x11.XDestroyImage(image)

    @staticmethod
    def planes(picture):
        """A picture read by read_png in the layout shot() gives."""
        width, height, rows = picture
        rgb = b"".join(rows)
        return rgb[2::3], rgb[1::3], rgb[0::3]


def shows(got, want, width, cell_height):
    """Whether `got` is `want`, but for at most one 8-pixel cell: the text cursor, which the
    window shows in every other blink phase and dirmgr-script's picture never."""
    if got is None:
        return False
    if got == want:
        return True
    rows = [y for y in range(len(want[0]) // width)
            if any(g[y * width:(y + 1) * width] != w[y * width:(y + 1) * width] for g, w in zip(got, want))]
    if rows[-1] // cell_height != rows[0] // cell_height:
        return False
    cells = {x // 8 for y in rows for g, w in zip(got, want)
             for x in range(width) if g[y * width + x] != w[y * width + x]}
    return len(cells) == 1


def wait_for_picture(screen, window_id, ref, cell_height=14, every=0.02):
    """The time at which the window first showed `ref`."""
    width, height, _ = ref
    want = Screen.planes(ref)
    deadline = time.time() + PATIENCE
    while time.time() < deadline:
        if shows(screen.shot(window_id, width, height), want, width, cell_height):
            return time.time()
        time.sleep(every)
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


def command_stamps(work):
    """A COMSPEC that runs dircmd and notes when the first command starts and when it has
    ended (files made then), and the environment that names it."""
    wrapper, stamp = os.path.join(work, "comspec"), os.path.join(work, "first-command")
    open(wrapper, "w").write('#!/bin/sh\n'
                             'first=; [ -e "$BENCH_STAMP" ] || { first=1; : > "$BENCH_STAMP"; }\n'
                             '"$BENCH_DIRCMD" "$@"; status=$?\n'
                             '[ -z "$first" ] || : > "$BENCH_STAMP.end"\n'
                             'exit $status\n')
    os.chmod(wrapper, 0o755)
    return stamp, dict(COMSPEC=wrapper, BENCH_STAMP=stamp, BENCH_DIRCMD=DIRCMD)


def stamp_time(path):
    return os.stat(path).st_mtime_ns / 1e9


def forget(stamp):
    for path in (stamp, stamp + ".end"):
        if os.path.exists(path):
            os.remove(path)


def until_first_command_ended(stamp):
    """Waits by looking for a file, which costs next to nothing: looking at the screen while
    the command runs would take the processor from it."""
    deadline = time.time() + PATIENCE
    while not os.path.exists(stamp + ".end"):
        if time.time() > deadline:
            sys.exit("window_bench: the command never ended")
        time.sleep(0.002)


class Window:
    def __init__(self, d, env=None):
        self.started = time.time()
        self.proc = subprocess.Popen([WINDOW, "--scale", "1"], cwd=d,
                                     env=dict(os.environ, **(env or dict(COMSPEC=DIRCMD))))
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


def tmux_type(d, env, stamp):
    """The times at which dirmgr started in tmux and showed the end of the first notice."""
    with TmuxServer("wbench") as tmux:
        tmux.run("new-session", "-d", "-x", "80", "-y", "25", "-c", d, "-n", "dirmgr", "sleep 600", check=True)
        assignments = " ".join(f"{k}='{v}'" for k, v in env.items())
        start = time.time()
        tmux.run("respawn-window", "-k", "-t", "dirmgr", f"{assignments} '{DIRMGR}'; sleep 600", check=True)
        until_first_command_ended(stamp)
        deadline = time.time() + PATIENCE
        while b"Press any key when ready" not in tmux.screen("dirmgr"):
            if time.time() > deadline:
                sys.exit("window_bench: the first notice never ended in tmux")
            time.sleep(0.005)
        return start, time.time()


def main():
    work = tempfile.mkdtemp(prefix="dirmgr-wbench-")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-nocursor"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    os.environ["DISPLAY"] = ":" + os.read(read_end, 16).decode().strip()
    screen = Screen()
    try:
        # Start, first frame, idle at the menu.
        for mode in (b"9", b"0"):
            d = os.path.join(work, "idle" + mode.decode())
            write_files(d, mode, b"FIRST NOTICE\r\n")
            refs = references(d)
            w = Window(d)
            notice = wait_for_picture(screen, w.id, refs["notice1"]) - w.started
            if mode == b"9":
                print(f"start to window shown:            {w.visible:.3f} s")
                print(f"start to first notice drawn:      {notice:.3f} s (mode 9)")
            w.keys("x", "x", "x")
            wait_for_picture(screen, w.id, refs["menu"])
            print(f"idle at the menu, mode {mode.decode()}:         {w.idle_cpu():.2f}% CPU over {IDLE_SECONDS:g} s")
            w.quit()

        # TYPE of a large file as the first notice: in the window, and in dirmgr in tmux.
        big = os.path.join(work, "big.txt")
        big_file(big)
        d = os.path.join(work, "type")
        write_files(d, b"0", big)
        refs = references(d)
        stamp, env = command_stamps(work)
        # Seconds from the program's start and from the TYPE's start to the whole notice shown.
        window_start, window_type, tmux_start, tmux_type_ = [], [], [], []
        window_command, tmux_command = [], []  # the TYPE command alone, start to end

        def command_time():
            return stamp_time(stamp + ".end") - stamp_time(stamp)

        def in_window():
            w = Window(d, env)
            until_first_command_ended(stamp)
            drawn = wait_for_picture(screen, w.id, refs["notice1"], every=0.005)
            window_start.append(drawn - w.started)
            window_type.append(drawn - stamp_time(stamp))
            window_command.append(command_time())
            w.keys("x", "x", "x")
            w.quit()

        def in_tmux():
            started, drawn = tmux_type(d, env, stamp)
            tmux_start.append(drawn - started)
            tmux_type_.append(drawn - stamp_time(stamp))
            tmux_command.append(command_time())

        for run in range(RUNS):
            # Each goes first every other time: what the one before leaves behind evens out.
            for measure in (in_window, in_tmux) if run % 2 == 0 else (in_tmux, in_window):
                forget(stamp)
                measure()
        def line(what, times):
            print(f"{what:34}{min(times):.2f} s best, {statistics.median(times):.2f} s median"
                  f" ({' '.join(f'{t:.2f}' for t in times)})")
        line(f"TYPE of {MEGABYTES} MB in the window:", window_type)
        line(f"TYPE of {MEGABYTES} MB in dirmgr in tmux:", tmux_type_)
        print(f"window / tmux:                    {min(window_type) / min(tmux_type_):.2f} best,"
              f" {statistics.median(window_type) / statistics.median(tmux_type_):.2f} median"
              " (from the TYPE's start to the whole notice shown)")
        print("the command alone, from its start to its end:")
        line("  in the window:", window_command)
        line("  in dirmgr in tmux:", tmux_command)
        print("from the program's start:")
        line("  in the window:", window_start)
        line("  in dirmgr in tmux:", tmux_start)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
