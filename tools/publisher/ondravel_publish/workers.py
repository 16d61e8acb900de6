"""The account nginx's workers run as when root starts the standalone server."""

import grp
import os
import pwd
import stat

from .files import UMASK


def closed_folder(path, account):
    """The first folder from / down to path that the account (pwd entry) cannot enter, or None."""
    groups = set(os.getgrouplist(account.pw_name, account.pw_gid))
    folders = []
    while True:
        folders.insert(0, path)
        parent = os.path.dirname(path)
        if parent == path:
            break
        path = parent
    for folder in folders:
        info = os.stat(folder)
        search = 0o100 if info.st_uid == account.pw_uid else 0o010 if info.st_gid in groups else 0o001
        if account.pw_uid != 0 and not info.st_mode & search:
            return folder
    return None


def worker_user(directory, started_by_root):
    """The user line of the standalone nginx.conf, and what to change when it cannot be enough.
    Started by root, nginx runs its workers as nobody, who cannot read a folder private to its owner:
    they run as the owner of the published folder instead (the files written here by root are read
    through their modes for others, which the umask leaves), never as root. Started by another user,
    nginx runs its workers as that user, who publishes into its own folder: the line stays a comment."""
    info = os.stat(directory)
    try:
        owner, group = pwd.getpwuid(info.st_uid), grp.getgrgid(info.st_gid).gr_name
    except KeyError:
        return [], f"{directory} belongs to the uid {info.st_uid}, which has no name for nginx's user directive"
    line = f"user {owner.pw_name} {group};"
    if not started_by_root:
        return [f"# Started by root: {line}"], None
    if info.st_uid == 0:
        try:
            owner, line = pwd.getpwnam("nobody"), None
        except KeyError:
            return [], None
    closed = closed_folder(directory, owner)
    if closed:
        return [line] if line else [], (
            f"nginx's workers run as {owner.pw_name}, who cannot enter {closed} "
            f"(mode {stat.S_IMODE(os.stat(closed).st_mode):04o}): let them in (chmod o+x) or give {directory} "
            "to an unprivileged user (chown) and publish again")
    if line and UMASK & 0o005:
        return [line], (f"the umask {UMASK:04o} keeps the files written here from {owner.pw_name}, who runs "
                        "nginx's workers: publish with the umask 0022")
    return [line] if line else [], None
