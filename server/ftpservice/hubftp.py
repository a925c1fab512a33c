#!/usr/bin/python3
"""hubftp: the server's FTP service for the clients' recording download.

  hubftp CONFIG

CONFIG is a JSON file that deskhub writes (0600) and rewrites when its units
change: {"port": 2121, "user": "...", "password": "...",
         "drives": {"C": {"folder": "/var/lib/deskhub/C", "mount": false}, ...}}

One account, read-only. The root lists a folder "Test<letter>" per unit; a
client asks for ".\\TestD" and then ".\\\\rec\\x.avi" for the recording stored as
"D:\\rec\\x.avi": backslashes count as separators. A unit that is a mount
point is served only while something is mounted there. Nothing outside the
units' folders can be reached, also not through a symbolic link.
"""

import json
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

PREFIX = "Test"


def load(path):
    with open(path) as f:
        return json.load(f)


class DriveFS(AbstractedFS):
    config_path = None

    def __init__(self, root, cmd_channel):
        AbstractedFS.__init__(self, root, cmd_channel)
        # Read at every login, so a unit mapped since the start is served.
        self.drives = {}
        try:
            drives = load(self.config_path).get("drives", {})
        except (OSError, ValueError):
            drives = {}
        for letter, d in drives.items():
            folder = os.path.normpath(d.get("folder", ""))
            if not os.path.isabs(folder):
                continue
            if d.get("mount") and not os.path.ismount(folder):
                continue
            self.drives[letter.upper()] = folder

    def _folder(self, name):
        if name.startswith(PREFIX) and len(name) == len(PREFIX) + 1:
            return self.drives.get(name[-1].upper())
        return None

    def _inside(self, path, folder):
        return path == folder or path.startswith(folder.rstrip("/") + "/")

    def ftpnorm(self, ftppath):
        return AbstractedFS.ftpnorm(self, ftppath.replace("\\", "/"))

    def ftp2fs(self, ftppath):
        p = self.ftpnorm(ftppath)
        parts = p.lstrip("/").split("/", 1)
        if not parts[0]:
            return self.root
        rest = parts[1] if len(parts) > 1 else ""
        folder = self._folder(parts[0])
        if folder is None:
            # Below the empty root: nothing is there.
            return os.path.normpath(os.path.join(self.root, parts[0], rest))
        return os.path.normpath(os.path.join(folder, rest))

    def fs2ftp(self, fspath):
        p = os.path.normpath(fspath)
        for letter, folder in self.drives.items():
            if self._inside(p, folder):
                return "/" + PREFIX + letter + p[len(folder.rstrip("/")):]
        if self._inside(p, self.root):
            return "/" + p[len(self.root):].lstrip("/")
        return "/"

    def validpath(self, path):
        real = self.realpath(path)
        if self._inside(real, self.realpath(self.root)):
            return True
        return any(self._inside(real, self.realpath(f)) for f in self.drives.values())

    def _mapped(self, path):
        # The root's entries "TestX" stand for the units' folders.
        p = os.path.normpath(path)
        if os.path.dirname(p) == os.path.normpath(self.root):
            folder = self._folder(os.path.basename(p))
            if folder is not None:
                return folder
        return path

    def listdir(self, path):
        if os.path.normpath(path) == os.path.normpath(self.root):
            return sorted(PREFIX + letter for letter in self.drives)
        return AbstractedFS.listdir(self, path)

    def stat(self, path):
        return AbstractedFS.stat(self, self._mapped(path))

    def lstat(self, path):
        return AbstractedFS.lstat(self, self._mapped(path))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: hubftp CONFIG\n")
        return 2
    config_path = sys.argv[1]
    config = load(config_path)
    root = os.path.join(os.path.dirname(os.path.abspath(config_path)), "root")
    os.makedirs(root, mode=0o700, exist_ok=True)

    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s")
    authorizer = DummyAuthorizer()
    # e: change folder, l: list, r: retrieve; nothing that writes.
    authorizer.add_user(config["user"], config["password"], root, perm="elr")
    DriveFS.config_path = config_path
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = DriveFS
    handler.banner = "deskhub FTP service ready."
    server = FTPServer(("0.0.0.0", int(config.get("port", 2121))), handler)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
