"""What a version's tree changes of the version before it: the entries it no longer has, which the
index lists for every version packed from a tree, and with --changed-only the tree reduced to what
differs."""

import filecmp
import os
import shutil

from .errors import PublishError


def tree_entries(tree):
    """Relative path -> path of every entry of a version tree."""
    entries = {}
    for folder, subfolders, files in os.walk(tree):
        for name in subfolders + files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                raise PublishError(f"{path}: symbolic links cannot be published")
            entries[os.path.relpath(path, tree)] = path
    return entries


def same_file(path, earlier):
    """Same content and same mode: what staging would write is already there."""
    if os.path.isdir(earlier):
        return False
    modes = [os.stat(name).st_mode & 0o777 for name in (path, earlier)]
    return modes[0] == modes[1] and filecmp.cmp(path, earlier, shallow=False)


def copy_folders(tree, copy, relative, folders):
    """Creates the folders of relative below copy; their modes are set at the end (folders), so that
    a read-only folder can still be filled."""
    level = ""
    for piece in filter(None, relative.split(os.sep)):
        level = os.path.join(level, piece)
        if not os.path.isdir(os.path.join(copy, level)):
            os.mkdir(os.path.join(copy, level))
            folders.append(level)


def removed_entries(current, earlier):
    """The entries of the earlier tree that the current one no longer has, sorted; an entry below a
    removed folder is not named again, since removing the folder removes it."""
    removed = sorted(set(earlier) - set(current))
    return [path for path in removed if os.path.dirname(path) not in removed]


def removed_since(version, previous):
    """What the version's tree no longer has of the previous version's; nothing without a previous
    tree (the baseline, or a ready package whose files cannot be compared)."""
    if previous is None or previous.ready or version.ready:
        return []
    return removed_entries(tree_entries(version.tree), tree_entries(previous.tree))


def changed_tree(version, previous, scratch):
    """A copy of the version's tree with only the files that differ from the previous version's
    (new or changed content or mode) and the folders that are new; and the files left out."""
    current, earlier = tree_entries(version.tree), tree_entries(previous.tree)
    copy = os.path.join(scratch, version.file_name + ".changed")
    os.mkdir(copy)
    unchanged, folders = [], []
    for relative in sorted(current):
        path = current[relative]
        if os.path.isdir(path):
            if relative not in earlier or not os.path.isdir(earlier[relative]):
                copy_folders(version.tree, copy, relative, folders)
        elif relative in earlier and same_file(path, earlier[relative]):
            unchanged.append(relative)
        else:
            copy_folders(version.tree, copy, os.path.dirname(relative), folders)
            shutil.copy2(path, os.path.join(copy, relative))
    for level in reversed(folders):
        shutil.copymode(os.path.join(version.tree, level), os.path.join(copy, level))
    return copy, unchanged
