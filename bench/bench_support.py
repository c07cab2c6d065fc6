"""What the whole-process benches share: a private Xvfb, a fresh profile in temporary XDG folders
for each run, and the memory of a process and of everything it started, read from /proc.
"""
import os
import subprocess
import tempfile


def start_x(screen=(1920, 1080)):
    """A private Xvfb on a free display; answers the process and the DISPLAY value."""
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % tuple(screen), "-nolisten", "tcp",
                          "-noreset"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        return x, ":" + f.readline().strip()


def fresh_env(display, settings=None):
    """A temporary folder holding HOME and every XDG folder, and the environment pointing there
    (no session bus, no accessibility bus); with `settings` (JSON text) the profile's settings
    file is written first. Answers the folder and the environment."""
    tmp = tempfile.mkdtemp(prefix="cvl-bench-")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WEBKIT_"))}
    for sub in ("data", "config", "runtime", "cache", "home"):
        os.makedirs(os.path.join(tmp, sub), mode=0o700)
    env.update(DISPLAY=display, XDG_DATA_HOME=tmp + "/data", XDG_CONFIG_HOME=tmp + "/config",
               XDG_RUNTIME_DIR=tmp + "/runtime", XDG_CACHE_HOME=tmp + "/cache", HOME=tmp + "/home",
               DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + tmp + "/no-bus", NO_AT_BRIDGE="1")
    if settings is not None:
        data = os.path.join(tmp, "data", "com.corvalinth.screencapture")
        os.makedirs(data)
        with open(os.path.join(data, "settings.json"), "w") as f:
            f.write(settings)
    return tmp, env


def descendants(pid):
    """The process and every process below it."""
    children = {}
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                with open("/proc/%s/stat" % p) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(p))
            except (OSError, ValueError, IndexError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def status_kb(pid, field):
    """A kB figure of the process: "Pss:" from smaps_rollup, any other from its status."""
    try:
        with open("/proc/%d/%s" % (pid, "smaps_rollup" if field == "Pss:" else "status")) as f:
            for line in f:
                if line.startswith(field):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kb(pid):
    return status_kb(pid, "Pss:")


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"
