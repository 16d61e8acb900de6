"""Release channels: each version belongs to one (DEPOT/<version>/channel, stable by default), the
channels are ordered from the most stable on (DEPOT/channels.txt, stable beta dev by default), and
each channel has its own chain of versions: its own and those of the more stable channels, in the
depot's order. A host of a channel is offered its chain alone (README, "Channels")."""

import os
import re

from .errors import PublishError
from .files import read_text

DEFAULT_CHANNEL = "stable"
DEFAULT_ORDER = (DEFAULT_CHANNEL, "beta", "dev")
CHANNEL_FILE = "channel"
ORDER_FILE = "channels.txt"
# A word, as a host's [Communication] CHANNEL: it travels unencoded in the canal argument.
CHANNEL_PATTERN = re.compile(r"[A-Za-z0-9][A-Za-z0-9_-]{0,31}")
CHANNEL_RULE = "a word: letters, digits, '-' and '_', starting with a letter or a digit, at most 32 characters"


def check_channel_name(name, where):
    if not CHANNEL_PATTERN.fullmatch(name):
        raise PublishError(f"{where}: '{name}' is not a channel name ({CHANNEL_RULE})")
    return name


def read_channel(folder, name):
    """The channel of the version in folder: its channel file's first word, else the default."""
    path = os.path.join(folder, CHANNEL_FILE)
    if not os.path.exists(path):
        return DEFAULT_CHANNEL
    words = read_text(path).split()
    return check_channel_name(words[0] if words else "", f"{name}/{CHANNEL_FILE}")


def read_order(depot):
    """The channels from the most stable on: channels.txt (one a line, # comments), which must begin
    with the default channel, else DEFAULT_ORDER."""
    path = os.path.join(depot, ORDER_FILE)
    if not os.path.exists(path):
        return list(DEFAULT_ORDER)
    names = [line.split("#", 1)[0].strip() for line in read_text(path).splitlines()]
    order = [check_channel_name(name, ORDER_FILE) for name in names if name]
    if not order or order[0] != DEFAULT_CHANNEL:
        raise PublishError(f"{ORDER_FILE}: the first channel must be {DEFAULT_CHANNEL}, the most stable")
    if len(set(order)) != len(order):
        raise PublishError(f"{ORDER_FILE}: a channel is listed twice")
    return order


class Chain:
    """One channel's versions in the depot's order, and the depot's versions outside it."""

    def __init__(self, channel, order, versions):
        allowed = set(order[:order.index(channel) + 1])
        self.channel = channel
        self.channels = order[:order.index(channel) + 1]
        self.versions = [version for version in versions if version.channel in allowed]
        self.foreign = [version for version in versions if version.channel not in allowed]
        self.default = channel == DEFAULT_CHANNEL

    def previous(self, version):
        """The version before it in this chain, None for the chain's first."""
        position = self.versions.index(version)
        return self.versions[position - 1] if position else None

    def newest(self):
        return self.versions[-1] if self.versions else None


def uses_channels(versions):
    """Whether a version belongs to another channel than the default: only then do the chains
    differ, and a host may come from another chain."""
    return any(version.channel != DEFAULT_CHANNEL for version in versions)


def make_chains(versions, order):
    """Each channel's chain, the default one first; every version's channel must be in the order."""
    unknown = sorted({version.channel for version in versions} - set(order))
    if unknown:
        raise PublishError(f"channels not in the order ({', '.join(order)}; see {ORDER_FILE}): {', '.join(unknown)}")
    if versions[0].channel != DEFAULT_CHANNEL:
        raise PublishError(f"{versions[0].name}: the baseline, the first version, belongs to every chain: "
                           f"its channel must be {DEFAULT_CHANNEL}")
    return [Chain(channel, order, versions) for channel in order]
