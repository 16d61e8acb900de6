"""Writing the files that hosts and nginx read while the tool runs."""

import os
import shutil

UMASK = os.umask(0o022)
os.umask(UMASK)


def read_text(path):
    with open(path, encoding="utf-8") as handle:
        return handle.read()


def lines_text(lines):
    return "".join(line + "\n" for line in lines)


def write_file(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(content.encode("utf-8") if isinstance(content, str) else content)


def replace_file(path, content):
    """Writes a file that readers may open at any time: the whole new content or the old one."""
    write_file(path + ".new", content)
    os.replace(path + ".new", path)


def remove_path(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def files_below(root, folder):
    """Paths relative to root of the files below root/folder."""
    found = []
    for parent, _, files in os.walk(os.path.join(root, folder)):
        found += [os.path.relpath(os.path.join(parent, name), root) for name in files]
    return sorted(found)
