#!/usr/bin/python3
"""Stands in for mount.cifs where the kernel has no CIFS.

  fake_mount_cifs.py //HOST/SHARE[/FOLDER] MOUNTPOINT -o OPTIONS

Records each call while it runs into $FAKE_CIFS_RECORD/call-<n>/: "args" (one
argument a line), and, for the file named by credentials= in OPTIONS, "mode"
(octal) and "credentials" (its content). Then bind-mounts
$FAKE_CIFS_ROOT/SHARE[/FOLDER] at MOUNTPOINT, so that what is written into the
unit lands in the share's folder (run the server in a mount namespace of its
own). When the file $FAKE_CIFS_ERROR exists, its text goes to standard error
instead and the call fails with 32, as mount.cifs does.
"""

import os
import stat
import subprocess
import sys


def main():
    record = os.environ["FAKE_CIFS_RECORD"]
    os.makedirs(record, exist_ok=True)
    n = len([e for e in os.listdir(record) if e.startswith("call-")]) + 1
    call = os.path.join(record, "call-%d" % n)
    os.makedirs(call)
    with open(os.path.join(call, "args"), "w") as f:
        f.write("".join(a + "\n" for a in sys.argv))
    options = sys.argv[sys.argv.index("-o") + 1] if "-o" in sys.argv else ""
    for option in options.split(","):
        if option.startswith("credentials="):
            path = option[len("credentials="):]
            try:
                mode = stat.S_IMODE(os.stat(path).st_mode)
                with open(path) as f:
                    content = f.read()
            except OSError as e:
                mode, content = 0, "unreadable: %s" % e
            with open(os.path.join(call, "mode"), "w") as f:
                f.write("%o\n" % mode)
            with open(os.path.join(call, "credentials"), "w") as f:
                f.write(content)
    error = os.environ.get("FAKE_CIFS_ERROR", "")
    if error and os.path.exists(error):
        with open(error) as f:
            sys.stderr.write(f.read())
        return 32
    source = sys.argv[1]
    if not source.startswith("//"):
        sys.stderr.write("mount error(22): Invalid argument\n")
        return 32
    parts = source[2:].split("/")
    folder = os.path.join(os.environ["FAKE_CIFS_ROOT"], *parts[1:])
    if not os.path.isdir(folder):
        sys.stderr.write("mount error(2): No such file or directory\n")
        return 32
    return subprocess.call(["/usr/bin/mount", "--bind", folder, sys.argv[2]])


if __name__ == "__main__":
    sys.exit(main())
