"""The benchmarks' own tmux servers (bench/tmux_common.sh is the same for the shell scripts)."""
import os
import subprocess
import time


class TmuxServer:
    """A tmux server of this process's own that reads no configuration file; closing it stops
    the server and removes its socket. Each one gets a new socket: a server just told to stop
    may still be going."""

    def __init__(self, name):
        self.socket = "dirmgr-%s-%d-%d" % (name, os.getpid(), time.monotonic_ns())
        self.command = ["tmux", "-L", self.socket, "-f", "/dev/null"]

    def run(self, *args, **options):
        return subprocess.run(self.command + list(args), **options)

    def screen(self, target):
        """The text in `target`'s pane, as bytes."""
        return self.run("capture-pane", "-p", "-t", target, capture_output=True).stdout

    def close(self):
        self.run("kill-server", capture_output=True)
        socket_dir = os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"), "tmux-%d" % os.getuid())
        try:
            os.remove(os.path.join(socket_dir, self.socket))
        except FileNotFoundError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
