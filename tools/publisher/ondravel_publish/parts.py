"""A package cut into the parts a server publication serves."""

import hashlib


def part_sizes(total, split, part_size):
    """Sizes of the parts: the version's leading sizes, else the common part size, else one part."""
    sizes = []
    if split:
        for size in split:
            if sum(sizes) + size >= total:
                break
            sizes.append(size)
    elif part_size:
        sizes = [part_size] * ((total - 1) // part_size) if total else []
    sizes.append(total - sum(sizes))
    return sizes


class PackagePlan:
    """One version's package as a publication serves it: its bytes cut into parts, their lines. A
    version has a package of each channel whose chain packs it otherwise than the default channel's
    (channels.py): that one's parts are below pkg/<version>/_<channel>/, and the manifest keeps it
    as "<version> <channel>" (its slot)."""

    def __init__(self, version, package, extension, part_size, publications, channel=None):
        self.version = version
        self.slot = version.name + (f" {channel}" if channel else "")
        self.folder = f"_{channel}/" if channel else ""
        with open(package, "rb") as source:
            self.data = source.read()
        self.sizes = part_sizes(len(self.data), version.split, part_size)
        self.key = hashlib.sha256(self.data).hexdigest() + ":" + ",".join(map(str, self.sizes))
        distinct = hashlib.sha256(self.key.encode("ascii")).hexdigest()[:12]
        self.unchanged = publications.unchanged(self.slot, self.key)
        self.lines = publications.lines_for(self.slot, self.key, self.part_lines(extension, ""),
                                            self.part_lines(extension, distinct + "/"))

    def part_lines(self, extension, folder):
        name = self.version.name
        return [f"pkg/{name}/{self.folder}{folder}{name}.{extension}.{index:03d}"
                for index in range(1, len(self.sizes) + 1)]

    def parts(self):
        offset = 0
        for line, size in zip(self.lines, self.sizes):
            yield line, self.data[offset:offset + size]
            offset += size
